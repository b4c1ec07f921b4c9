#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <limits>

#include "session/data_timeout.h"
#include "settings/profile_file.h"
#include "settings/settings.h"
#include "support/program_fixture.h"

using namespace co2;
using co2::test::ProgramFixture;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QString storedValue(const QString& path, const char* section, const char* key)
{
    const std::optional<ProfileFile> file = ProfileFile::read(path);
    if (!file)
        return QStringLiteral("(unreadable)");
    return file->value(QString::fromLatin1(section), QString::fromLatin1(key), QStringLiteral("(missing)"));
}

}  // namespace

TEST(LifecycleTest, SeveralSettingsFilesAreLoadedInTurnAndTheLastStays)
{
    ProgramFixture f({SimulatedDevice{}}, {"first.ini", "/R", "second.INI"});
    const QString first = f.dir.filePath("first.ini");
    const QString second = f.dir.filePath("second.INI");
    writeFile(first, "[Option]\r\nALM1=700\r\nStayOnTop=1\r\n");
    writeFile(second, "[Option]\r\nALM2=1400\r\n");
    f.start();
    EXPECT_EQ(f.program->session().settingsFile(), second);
    // The last file's values; a text it leaves out keeps what the first
    // gave (each file was loaded in turn), a window state falls to its default.
    const Settings& s = f.program->session().settings().settings();
    EXPECT_EQ(s.Option.ALM2, "1400");
    EXPECT_EQ(s.Option.ALM1, "700");
    EXPECT_FALSE(s.Option.StayOnTop);

    f.main().close();
    EXPECT_EQ(storedValue(second, "Option", "ALM2"), "1400");
    EXPECT_EQ(storedValue(second, "Option", "ALM1"), "700");
    EXPECT_EQ(storedValue(second, "Option", "StayOnTop"), "0");
    // Only the last file is written.
    QFile firstFile(first);
    ASSERT_TRUE(firstFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(firstFile.readAll(), QByteArray("[Option]\r\nALM1=700\r\nStayOnTop=1\r\n"));
}

TEST(LifecycleTest, EveryFileNamedIsLoadedEvenWhenItDoesNotExistYet)
{
    ProgramFixture f({SimulatedDevice{}}, {"made-first.ini", "made-last.ini"});
    f.start();
    // A load creates a missing file: both were loaded.
    EXPECT_TRUE(QFileInfo::exists(f.dir.filePath("made-first.ini")));
    EXPECT_EQ(f.program->session().settingsFile(), f.dir.filePath("made-last.ini"));
}

// The data time-out fires once more than RetryTime seconds have passed
// without a valid reading, counted on the 32-bit tick.
TEST(LifecycleTest, DataTimeoutBoundaries)
{
    struct Case {
        const char* name;
        const char* retryTime;
        std::uint32_t startTick;
        std::uint32_t quietMs;  // still no time-out after this long
        bool firesOneLater;
    };
    const std::uint32_t top = std::numeric_limits<std::uint32_t>::max();
    const Case cases[] = {
        {"seven_is_taken", "7", 1000, 7000, true},
        {"six_becomes_eight", "6", 1000, 8000, true},
        {"zero_becomes_eight", "0", 1000, 8000, true},
        // Beyond what the tick can count: the longest time-out, not a
        // wrapped product (4294968 s times 1000 is 704 ms modulo 2^32).
        {"beyond_the_tick", "4294968", 1000, 3600000, false},
        {"beyond_the_tick_ends_at_the_longest", "4294968", 1000, LongestDataTimeoutMs, true},
        {"negative_is_the_longest", "-1", 1000, LongestDataTimeoutMs, true},
        // The tick wraps from 4294967295 to 0 within the wait.
        {"across_the_wrap", "8", top - 3000, 8000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f;
        writeFile(f.dir.filePath("co2monitor.ini"), QByteArray("[Option]\r\nRetryTime=") + c.retryTime + "\r\n");
        f.start();
        f.clock.tick = c.startTick;
        f.program->session().reading().LastFrameTick = f.clock.tick;
        f.clock.advance(c.quietMs);
        f.program->session().Timer1Timer();
        EXPECT_FALSE(f.program->session().RestartRequested());
        f.clock.advance(1);
        f.program->session().Timer1Timer();
        EXPECT_EQ(f.program->session().RestartRequested(), c.firesOneLater);
    }
}

TEST(LifecycleTest, WindowStatesChosenFromTheMenuReachTheFileAtExit)
{
    enum { ItemStayOnTop = 2, ItemHideTitle = 4 };
    ProgramFixture f;
    f.start();
    const QList<QAction*> items = f.main().PopupMenu1().actions();
    items[ItemStayOnTop]->trigger();
    items[ItemHideTitle]->trigger();
    ProgramFixture::settle(100);
    f.main().close();
    const QString file = f.dir.filePath("co2monitor.ini");
    EXPECT_EQ(storedValue(file, "Option", "StayOnTop"), "1");
    EXPECT_EQ(storedValue(file, "Option", "NoTitle"), "1");
}

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

#include "core/user_locale.h"
#include "fake_window.h"
#include "settings/profile_file.h"
#include "settings/settings_file.h"
#include "settings_test_files.h"

using namespace co2;
using co2::test::FakeWindow;
using co2::test::readBytes;
using co2::test::writeBytes;

namespace {

const QString TitleBase = QStringLiteral("CO2 monitor Ver1.0");

// Makes every write past `bytes` fail, as a full disk would; the signal it
// raises is ignored so that the write reports the failure.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_saved;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

// What stands at a path, to see that a save left it alone.
QString describe(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("link to ") + info.symLinkTarget();
    if (info.isDir())
        return QStringLiteral("folder");
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode))
        return QStringLiteral("fifo");
    if (info.isFile())
        return QStringLiteral("file of %1 bytes, %2").arg(info.size()).arg(qHash(readBytes(path)));
    return QStringLiteral("nothing");
}

class UnreadableSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    SettingsWindows windows() { return {&main, &report, {}, {}}; }

    QTemporaryDir dir;
    FixedUserLocale locale;
    Settings settings;  // initial values: TCP input, no warning levels
    FakeWindow main{QRect(0, 0, 800, 400)};
    FakeWindow report{QRect(0, 0, 600, 300)};
};

}  // namespace

// Whatever stands at the settings name, the program runs on the defaults
// of a file without keys (USB input, sensor 1 ...), never on the record's
// initial values, which switch the input to TCP; and a save leaves what is
// there as it was.
TEST_F(UnreadableSettingsTest, RunsOnTheDefaultsAndLosesNothing)
{
    struct Case {
        const char* name;
        std::function<QString(const QString& folder)> make;  // gives the settings name
        SettingsLoad outcome;
        bool fullDisk = false;
    };
    const Case cases[] = {
        {"folder",
         [](const QString& folder) {
             QDir(folder).mkdir("co2monitor.ini");
             return folder + "/co2monitor.ini";
         },
         SettingsLoad::Unreadable},
        // a plain open would wait for a writer for ever
        {"named_pipe",
         [](const QString& folder) {
             const QString path = folder + "/co2monitor.ini";
             ::mkfifo(QFile::encodeName(path).constData(), 0600);
             return path;
         },
         SettingsLoad::Unreadable},
        {"dangling_link",
         [](const QString& folder) {
             QFile::link(folder + "/gone.ini", folder + "/co2monitor.ini");
             return folder + "/co2monitor.ini";
         },
         SettingsLoad::Unreadable},
        {"file_over_the_read_limit",
         [](const QString& folder) {
             const QString path = folder + "/co2monitor.ini";
             writeBytes(path, "[InputPort]\r\nUSBenable=0\r\n;" + QByteArray(ProfileFile::MaxFileSize, 'x'));
             return path;
         },
         SettingsLoad::Unreadable},
        {"name_too_long", [](const QString& folder) { return folder + "/" + QString(300, 'n') + ".ini"; },
         SettingsLoad::NotCreated},
        {"file_where_its_folder_should_be",
         [](const QString& folder) {
             writeBytes(folder + "/blocker", "x");
             return folder + "/blocker/co2monitor.ini";
         },
         SettingsLoad::NotCreated},
        {"full_disk_at_first_start", [](const QString& folder) { return folder + "/co2monitor.ini"; },
         SettingsLoad::NotCreated, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings = Settings();
        main = FakeWindow(QRect(0, 0, 800, 400));
        const QString folder = dir.filePath(QString::fromUtf8(c.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = c.make(folder);
        const QString before = describe(path);

        SettingsLoad outcome = SettingsLoad::Loaded;
        if (c.fullDisk) {
            const FileSizeLimit full(1);
            outcome = LoadSettings(settings, path, locale, windows());
        } else {
            outcome = LoadSettings(settings, path, locale, windows());
        }
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(describe(path), before);

        EXPECT_TRUE(settings.InputPort.USBenable);
        EXPECT_EQ(settings.InputPort.USBnum, "1");
        EXPECT_EQ(settings.InEffect.UsbNumber, 1);
        EXPECT_EQ(settings.InEffect.Levels, (WarningLevels{800, 1200}));
        EXPECT_EQ(settings.Option.RetryTime, 8u);
        EXPECT_EQ(settings.Option.MaxRecords, 20000);
        EXPECT_EQ(settings.Option.DateFormat, "yyyy/mm/dd");
        EXPECT_EQ(settings.OutputPort.ConnectTimeout, 10000);
        EXPECT_EQ(main.frame, QRect(560, 320, 800, 400));  // centred: never placed

        if (c.outcome == SettingsLoad::Unreadable) {
            EXPECT_FALSE(SaveSettings(settings, path, TitleBase, locale, windows()));
            EXPECT_EQ(describe(path), before);
        }
    }
}

// A file this program writes is always one it reads back: the writer keeps
// to the reader's size limit, and a save that would pass it leaves the file
// as it was, still readable.
TEST_F(UnreadableSettingsTest, SaveNeverGrowsAFilePastTheReadLimit)
{
    struct Case {
        const char* name;
        qsizetype size;  // of the valid file before the save
        bool saved;
    };
    const Case cases[] = {
        {"grows_past_the_limit", 1048176, false},
        {"stays_within_the_limit", 1040000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name) + ".ini");
        // Long lines of no key before the first section, to the size wanted.
        QByteArray bytes = "[InputPort]\r\nUSBnum=2\r\n";
        while (bytes.size() < c.size)
            bytes.prepend(";" + QByteArray(std::min<qsizetype>(1000, c.size - bytes.size() - 3), 'x') + "\r\n");
        ASSERT_EQ(bytes.size(), c.size);
        ASSERT_TRUE(writeBytes(path, bytes));

        settings = Settings();
        ASSERT_EQ(LoadSettings(settings, path, locale, windows()), SettingsLoad::Loaded);
        EXPECT_EQ(settings.InEffect.UsbNumber, 2);
        EXPECT_EQ(SaveSettings(settings, path, TitleBase, locale, windows()), c.saved);
        if (!c.saved) {
            EXPECT_EQ(readBytes(path), bytes);
        }
        EXPECT_LE(QFileInfo(path).size(), ProfileFile::MaxFileSize);

        settings = Settings();
        EXPECT_EQ(LoadSettings(settings, path, locale, windows()), SettingsLoad::Loaded);
        EXPECT_EQ(settings.InEffect.UsbNumber, 2);
    }
}

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <optional>

#include "core/frame_processor.h"
#include "log/form_report.h"
#include "program_fixture.h"
#include "settings/form_option.h"
#include "settings/settings_model.h"
#include "support/scoped_env.h"
#include "window/report_host.h"

using namespace co2;
using co2::test::PlainFrame;
using co2::test::ProgramFixture;

namespace {

QStringList csvFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
}

// One reading through the simulated sensor, as far as the redraw.
void sendReading(ProgramFixture& f, unsigned ppm)
{
    f.sendFrame(PlainFrame(ItemTemperature, 4745));
    f.sendFrame(PlainFrame(ItemCo2, ppm));
    const QString text = FormatCo2Text(float(ppm));
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.program->reading().Co2Text == text; }));
}

}  // namespace

TEST(ProgramLogTest, ReadingsFillTheLogAndItsStatistics)
{
    ProgramFixture f;
    f.start();
    TFormReport& report = f.program->formReport();
    EXPECT_EQ(report.windowTitle(), "Logging data ") << "reset at the first opening";
    EXPECT_FALSE(report.CheckBoxRAW->isVisible());
    QSignalSpy drawn(&f.main(), &TFormMain::readingDrawn);
    sendReading(f, 812);
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return drawn.count() > 0; }));
    EXPECT_EQ(report.windowTitle(), "Logging data  : 1");
    EXPECT_TRUE(report.log().lines().line(1).endsWith(",  812, 23.4"));
    EXPECT_EQ(report.LabelMax->text(), "Max:  812") << "refreshed with the redraw";
}

TEST(ProgramLogTest, ClosingWithScheduledSaveWritesTheLog)
{
    struct Case {
        const char* name;
        QStringList arguments;
        bool reading;
        QStringList files;
        QByteArray settings;  // empty: a new settings file, which saves daily
    };
    const QByteArray oldFile = "[Option]\r\nALM1=800\r\n";
    const Case cases[] = {
        {"s_switch", {"/S"}, true, {"2026-12-15 09-30.csv"}, oldFile},
        {"s0_is_off", {"/S0"}, true, {}, {}},
        {"no_switch_old_file", {}, true, {}, oldFile},
        {"no_switch_new_file", {}, true, {"2026-12-15 09-30.csv"}, {}},
        {"nothing_logged", {"/S"}, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f({SimulatedDevice{}}, c.arguments);
        if (!c.settings.isEmpty())
            f.writeSettings(c.settings);
        f.start();
        if (c.reading)
            sendReading(f, 812);
        f.main().close();
        // The settings file's folder is the save folder by default.
        EXPECT_EQ(csvFiles(f.dir.path()), c.files);
    }
}

TEST(ProgramLogTest, MidnightSaveWhileTheWindowIsHiddenAndABoxIsOpen)
{
    ProgramFixture f({SimulatedDevice{}}, {"/S"});
    f.start();
    f.clock.dateTime = QDateTime(QDate(2026, 12, 14), QTime(23, 59, 0));
    for (unsigned i = 0; i < 11; ++i)
        sendReading(f, 600 + i);
    ASSERT_FALSE(f.program->formReport().isVisible());
    f.clock.dateTime = QDateTime(QDate(2026, 12, 15), QTime(0, 0, 10));
    // The reading arrives while a modal box is open.
    f.boxes.whileShowing = [&] { sendReading(f, 700); };
    f.program->formReport().ButtonClearClick();
    f.boxes.whileShowing = nullptr;
    EXPECT_EQ(csvFiles(f.dir.path()), QStringList{"2026-12-14.csv"});
    // The new log starts with the midnight reading; No to the box keeps it.
    EXPECT_EQ(f.program->formReport().log().lines().lineCount(), 2);
}

TEST(ProgramLogTest, SwitchesTakeEffectInArgumentOrder)
{
    // A settings file whose folder is a regular file, and no per-user folder
    // to fall back to: choosing it fails with "Cannot create".
    QTemporaryDir outside;
    QFile blocker(outside.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const test::ScopedEnv appData("APPDATA", blocker.fileName());
    ProgramFixture f({SimulatedDevice{}}, {"/R", "/S5", blocker.fileName() + "/other.ini", "/S7"});
    f.main().show();
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return !f.boxes.shown.empty(); }));
    EXPECT_TRUE(f.boxes.shown[0].text.startsWith("Cannot create : "));
    EXPECT_EQ(f.main().ScheduledSaveFactor(), 5) << "switches before the failing file hold";
    EXPECT_FALSE(f.program->formReport().CheckBoxRAW->isHidden());

    // A later "/S0" switches a "/S5" off again.
    ProgramFixture off({SimulatedDevice{}}, {"/S5", "/S0"});
    off.start();
    EXPECT_EQ(off.main().ScheduledSaveFactor(), 0);
}

// The daily-save setting is "/S" without a number; a number on the command
// line, "/S0" included, wins.
TEST(ProgramLogTest, DailySaveSettingActsAsSlashSUnlessTheCommandLineSaysOtherwise)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> settings;  // none: a new file
        QStringList arguments;
        int factor;
    };
    const Case cases[] = {
        {"new_file", std::nullopt, {}, 1},
        {"new_file_slash_s0", std::nullopt, {"/S0"}, 0},
        {"new_file_slash_s3", std::nullopt, {"/S3"}, 3},
        {"old_file_without_the_key", QByteArray("[Option]\r\nALM1=900\r\n"), {}, 0},
        {"old_file_with_slash_s", QByteArray("[Option]\r\nALM1=900\r\n"), {"/S"}, 1},
        {"key_on", QByteArray("[Option]\r\nDailySave=1\r\n"), {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f({SimulatedDevice{}}, c.arguments);
        if (c.settings)
            f.writeSettings(*c.settings);
        f.start();
        EXPECT_EQ(f.main().ScheduledSaveFactor(), c.factor);
    }

    // The dialog's box switches it for this run too.
    ProgramFixture f;
    f.writeSettings("[Option]\r\nDailySave=0\r\n");
    f.start();
    f.program->formOption().CheckBoxDailySave->setChecked(true);
    EXPECT_EQ(f.main().ScheduledSaveFactor(), 1);
}

TEST(ProgramLogTest, SaveDialogGoesOverTheLoggingWindowOnItsMonitor)
{
    const FixedMonitorLayout monitors({Monitor{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)},
                                       Monitor{QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1000)}});
    ReportHost host(monitors);

    // Near the left and bottom edges of the second monitor: centred over
    // the window the dialog would stick out on both, so it is pulled in.
    QWidget window;
    window.setGeometry(2000, 900, 290, 197);
    EXPECT_EQ(host.placeOver(window, QSize(600, 450)), QPoint(1920, 1000 - 450));
    // With room around it, it is centred (halves rounded toward zero).
    window.setGeometry(2500, 300, 291, 197);
    EXPECT_EQ(host.placeOver(window, QSize(600, 450)), QPoint(2500 + (291 - 600) / 2, 300 + (197 - 450) / 2));
}

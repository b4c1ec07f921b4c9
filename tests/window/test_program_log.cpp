#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <optional>

#include "core/frame_processor.h"
#include "log/form_report.h"
#include "settings/form_option.h"
#include "settings/profile_file.h"
#include "settings/settings_model.h"
#include "support/program_fixture.h"
#include "support/scoped_env.h"
#include "support/small_disk.h"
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
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.program->session().reading().Co2Text == text; }));
}

}  // namespace

TEST(ProgramLogTest, ReadingsFillTheLogAndItsStatistics)
{
    ProgramFixture f;
    f.start();
    TFormReport& report = f.main().formReport();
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

// A stop that cannot write the log or the settings asks before the program
// ends, naming the file and the reason: a user who frees room (or makes the
// folder again) and answers Yes gets them written, No ends without them and
// the exit status says so. The old settings file stays whole meanwhile.
TEST(ProgramLogTest, AStopThatCannotSaveAsksBeforeTheProgramEnds)
{
    enum class Fault { LogDiskFull, LogFolderReadOnly, SettingsDiskFull, SettingsFolderGone, SettingsLinkReadOnly };
    struct Case {
        const char* name;
        Fault fault;
        int answer;
        QString reason;  // as the box gives it
    };
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    const QString readOnly = QString::fromLocal8Bit(std::strerror(EROFS));
    const QString noFolder = QString::fromLocal8Bit(std::strerror(ENOENT));
    const Case cases[] = {
        {"log_disk_full_retried", Fault::LogDiskFull, ResultYes, noSpace},
        {"log_disk_full_discarded", Fault::LogDiskFull, ResultNo, noSpace},
        {"log_folder_read_only_retried", Fault::LogFolderReadOnly, ResultYes, readOnly},
        {"settings_disk_full_retried", Fault::SettingsDiskFull, ResultYes, noSpace},
        {"settings_folder_deleted_retried", Fault::SettingsFolderGone, ResultYes, noFolder},
        {"settings_folder_deleted_discarded", Fault::SettingsFolderGone, ResultNo, noFolder},
        {"settings_link_to_read_only_file_retried", Fault::SettingsLinkReadOnly, ResultYes, "is not writable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SmallDisk disk;
        if (!disk.mounted())
            GTEST_SKIP() << disk.whyNot().toStdString();
        QTemporaryDir home;
        const bool logFault = c.fault == Fault::LogDiskFull || c.fault == Fault::LogFolderReadOnly;
        const QString saveFolder = logFault ? disk.path() : home.path();
        QString ini = home.filePath("co2.ini");  // as the program is given it
        QString written = ini;                   // where the settings land
        if (c.fault == Fault::SettingsDiskFull)
            ini = written = disk.filePath("co2.ini");
        if (c.fault == Fault::SettingsFolderGone) {
            ASSERT_TRUE(QDir(home.path()).mkdir("gone"));
            ini = written = home.filePath("gone/co2.ini");
        }
        if (c.fault == Fault::SettingsLinkReadOnly) {
            written = disk.filePath("real.ini");
            ASSERT_TRUE(QFile::link(written, ini));
        }
        const QByteArray oldSettings = "[Option]\r\nALM1=800\r\nSaveFolder=" + saveFolder.toUtf8() + "\r\n";
        {
            QFile file(written);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(oldSettings);
        }

        ProgramFixture f({SimulatedDevice{}}, {ini, "/S"});
        f.start();
        sendReading(f, 812);
        switch (c.fault) {
        case Fault::LogDiskFull:
        case Fault::SettingsDiskFull:
            disk.fill();
            break;
        case Fault::LogFolderReadOnly:
        case Fault::SettingsLinkReadOnly:
            ASSERT_TRUE(disk.remountReadOnly());
            break;
        case Fault::SettingsFolderGone:
            ASSERT_TRUE(QDir(home.filePath("gone")).removeRecursively());
            break;
        }
        f.boxes.answers = {c.answer};
        f.boxes.whileShowing = [&] {
            if (c.answer != ResultYes)
                return;
            f.boxes.whileShowing = nullptr;  // one box, then room
            disk.makeRoom();
            disk.remountWritable();
            QDir().mkpath(home.filePath("gone"));
        };
        f.main().close();

        ASSERT_EQ(f.boxes.shown.size(), 1u);
        const auto& box = f.boxes.shown[0];
        EXPECT_EQ(box.kind, MessageKind::Error);
        EXPECT_EQ(box.buttons, unsigned(ButtonYes | ButtonNo));
        EXPECT_TRUE(box.text.contains(logFault ? disk.path() : ini)) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(c.reason)) << box.text.toStdString();
        EXPECT_TRUE(box.text.startsWith(logFault ? "The log could not be saved" : "The settings could not be saved"))
            << box.text.toStdString();
        EXPECT_EQ(f.program->session().stopLostData(), c.answer != ResultYes);

        const bool saved = c.answer == ResultYes;
        if (logFault)
            EXPECT_EQ(csvFiles(disk.path()).size(), saved ? 1 : 0);
        else
            EXPECT_EQ(csvFiles(home.path()).size(), 1) << "the log does not wait for the settings";
        const std::optional<ProfileFile> settings = ProfileFile::read(written);
        if (!logFault && saved)
            EXPECT_TRUE(settings && settings->value("Option", "Version")) << "written once there was room";
        if (!logFault && !saved && settings)
            EXPECT_EQ(settings->toBytes(), oldSettings) << "the old file is whole";
    }
}

// A midnight save onto a full disk is told once, by a box that does not
// wait (readings go on under it), and made at a later reading once there is
// room; the stderr line names the file and the reason.
TEST(ProgramLogTest, AFailedMidnightSaveIsToldOnceWithoutHoldingTheReadings)
{
    test::SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    ProgramFixture f({SimulatedDevice{}}, {"/S"});
    f.writeSettings("[Option]\r\nSaveFolder=" + disk.path().toUtf8() + "\r\n");
    f.start();
    f.clock.dateTime = QDateTime(QDate(2026, 12, 14), QTime(23, 59, 0));
    for (unsigned i = 0; i < 11; ++i)
        sendReading(f, 600 + i);
    disk.fill();
    f.clock.dateTime = QDateTime(QDate(2026, 12, 15), QTime(0, 0, 10));
    sendReading(f, 700);
    sendReading(f, 701);
    ASSERT_EQ(f.boxes.shown.size(), 1u) << "told once";
    EXPECT_EQ(f.boxes.openBoxes(), 1) << "a box that does not wait";
    EXPECT_TRUE(f.boxes.shown[0].text.contains(disk.filePath("2026-12-14.csv"))) << f.boxes.shown[0].text.toStdString();
    EXPECT_TRUE(f.boxes.shown[0].text.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))));
    disk.makeRoom();
    f.clock.dateTime = QDateTime(QDate(2026, 12, 15), QTime(0, 3));
    sendReading(f, 702);
    EXPECT_EQ(csvFiles(disk.path()), QStringList{"2026-12-14.csv"});
    EXPECT_EQ(f.boxes.shown.size(), 1u);
}

TEST(ProgramLogTest, MidnightSaveWhileTheWindowIsHiddenAndABoxIsOpen)
{
    ProgramFixture f({SimulatedDevice{}}, {"/S"});
    f.start();
    f.clock.dateTime = QDateTime(QDate(2026, 12, 14), QTime(23, 59, 0));
    for (unsigned i = 0; i < 11; ++i)
        sendReading(f, 600 + i);
    ASSERT_FALSE(f.main().formReport().isVisible());
    f.clock.dateTime = QDateTime(QDate(2026, 12, 15), QTime(0, 0, 10));
    // The reading arrives while a modal box is open.
    f.boxes.whileShowing = [&] { sendReading(f, 700); };
    f.main().formReport().ButtonClearClick();
    f.boxes.whileShowing = nullptr;
    EXPECT_EQ(csvFiles(f.dir.path()), QStringList{"2026-12-14.csv"});
    // The new log starts with the midnight reading; No to the box keeps it.
    EXPECT_EQ(f.main().formReport().log().lines().lineCount(), 2);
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
    EXPECT_EQ(f.program->session().ScheduledSaveFactor(), 5) << "switches before the failing file hold";
    EXPECT_FALSE(f.main().formReport().CheckBoxRAW->isHidden());

    // A later "/S0" switches a "/S5" off again.
    ProgramFixture off({SimulatedDevice{}}, {"/S5", "/S0"});
    off.start();
    EXPECT_EQ(off.program->session().ScheduledSaveFactor(), 0);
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
        EXPECT_EQ(f.program->session().ScheduledSaveFactor(), c.factor);
    }

    // The dialog's box switches it for this run too.
    ProgramFixture f;
    f.writeSettings("[Option]\r\nDailySave=0\r\n");
    f.start();
    f.main().formOption().CheckBoxDailySave->setChecked(true);
    EXPECT_EQ(f.program->session().ScheduledSaveFactor(), 1);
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

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>

#include "app/signal_bridge.h"
#include "core/messages.h"
#include "log/form_report.h"
#include "sensor/sensor_link.h"
#include "sensor/sensor_script.h"
#include "settings/form_option.h"
#include "settings/settings.h"
#include "support/program_fixture.h"
#include "support/scoped_env.h"
#include "window/display_renderer.h"
#include "window/display_view.h"

using namespace co2;
using co2::test::PlainFrame;
using co2::test::ProgramFixture;

namespace {

const QString SensorNotFound = QStringLiteral("CO2 sensor not found");

// Matches the beginning only, since advice may follow the message. Boxes already answered or
// closed still count, so this tells how often a box came, not how many are open.
int boxesWithText(const test::TestMessageBoxes& boxes, const QString& text)
{
    return int(std::count_if(boxes.shown.begin(), boxes.shown.end(),
                             [&](const auto& shown) { return shown.text.startsWith(text); }));
}

// Runs the data time-out once the clock has moved past it.
// The clock moves past the data time-out, which fires on its own at the
// moment it is due; the check run by hand then finds nothing more.
void expireDataTimeout(ProgramFixture& f)
{
    f.clock.advance(9000);
    f.program->session().Timer1Timer();
}

// Waits without running the event loop, so that what other threads post
// stays queued for the GUI thread meanwhile.
bool waitWithoutEvents(const std::function<bool()>& condition)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > 10000)
            return false;
        QThread::msleep(1);
    }
    return true;
}

}  // namespace

TEST(ProgramTest, StartsOnTheSensorAndShowsItsReadings)
{
    ProgramFixture f;
    f.start();
    EXPECT_EQ(f.program->session().settingsFile(), f.dir.filePath("co2monitor.ini"));
    EXPECT_TRUE(QFileInfo::exists(f.program->session().settingsFile()));
    EXPECT_TRUE(f.program->session().sensors().SensorOpen());
    EXPECT_EQ(f.main().windowTitle(), QStringLiteral("CO2 monitor Ver1.00 (USB #1)"));
    EXPECT_TRUE(f.boxes.shown.empty());

    QSignalSpy drawn(&f.main(), &TFormMain::readingDrawn);
    f.sendFrame(PlainFrame(ItemTemperature, 4745));
    f.sendFrame(test::Scramble(PlainFrame(ItemCo2, 1234)));
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return drawn.count() > 0; }));
    EXPECT_EQ(f.program->session().reading().Co2Text, "1234");
    EXPECT_EQ(f.program->session().reading().TempText, "23.4");
}

TEST(ProgramTest, CommandLineChoosesTheSettingsFile)
{
    ProgramFixture f({SimulatedDevice{}}, {"other.INI", "/S12"});
    f.start();
    EXPECT_EQ(f.program->session().settingsFile(), f.dir.filePath("other.INI"));
    EXPECT_EQ(f.program->session().ScheduledSaveFactor(), 12);
}

TEST(ProgramTest, UnusableSettingsLocationIsReportedAndTheProgramRunsOn)
{
    // A regular file where the program's folder and the per-user folder
    // should be: neither can hold the settings file.
    QTemporaryDir outside;
    QFile blocker(outside.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const test::ScopedEnv appData("APPDATA", blocker.fileName());

    ProgramFixture f({SimulatedDevice{}}, {}, QStringLiteral("also-not-a-folder/co2monitor"));
    QFile(f.dir.filePath("also-not-a-folder")).open(QIODevice::WriteOnly);
    f.main().show();
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return !f.boxes.shown.empty(); }));
    EXPECT_EQ(f.boxes.shown[0].text, "Cannot create : " + blocker.fileName() + "/co2monitor/");
    EXPECT_EQ(f.boxes.shown[0].kind, MessageKind::Error);
    // It goes on with its defaults and opens the sensor.
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.program->session().openingPorts(); }));
    ASSERT_TRUE(f.runOpening());
    EXPECT_TRUE(f.program->session().sensors().SensorOpen());
}

TEST(ProgramTest, JapaneseLocaleSwitchesTheControlTextsAtOpening)
{
    struct Case {
        const char* name;
        bool japanese;
        const char* firstMenuItem;
        const char* notFound;
    };
    const Case cases[] = {
        {"english", false, "Option setting(&T)", "CO2 sensor not found"},
        {"japanese", true, "オプション設定(&T)", "CO2センサーが見つかりません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f(std::vector<SimulatedDevice>{});
        f.locale.values().japanese = c.japanese;
        f.start();
        EXPECT_EQ(f.main().PopupMenu1().actions().at(0)->text(), QString::fromUtf8(c.firstMenuItem));
        EXPECT_EQ(f.main().formOption().ButtonOK->text(), "OK");  // stays English
        ASSERT_FALSE(f.boxes.shown.empty());
        EXPECT_TRUE(f.boxes.shown.front().text.startsWith(QString::fromUtf8(c.notFound)));
    }
}

TEST(ProgramTest, BurstOfFramesGivesOneRedraw)
{
    ProgramFixture f;
    f.start();
    QSignalSpy drawn(&f.main(), &TFormMain::readingDrawn);
    // Frames handed over together are all processed before the idle pass.
    for (unsigned value = 500; value < 550; ++value) {
        QMetaObject::invokeMethod(
            &f.main(),
            [&f, value] {
                f.program->session().processor().process(PlainFrame(ItemCo2, value), {});
                f.program->session().requestIdlePass();
            },
            Qt::QueuedConnection);
    }
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return drawn.count() > 0; }));
    ProgramFixture::settle(100);
    EXPECT_EQ(drawn.count(), 1);
    EXPECT_EQ(f.program->session().reading().Co2Text, " 549");
}

TEST(ProgramTest, DataTimeoutShowsWaitingAndReopens)
{
    ProgramFixture f;
    f.start();
    f.sendFrame(PlainFrame(ItemCo2, 800));
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return !f.program->session().reading().Co2Text.isEmpty(); }));

    const std::uint32_t lastFrame = f.program->session().reading().LastFrameTick;
    expireDataTimeout(f);
    EXPECT_TRUE(f.program->session().RestartRequested());
    // The time-out counts again from the moment it came: just past 8 s.
    EXPECT_EQ(f.program->session().reading().LastFrameTick - lastFrame, 8001u);
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return !f.program->session().RestartRequested(); }));
    f.runOpening();
    ProgramFixture::settle();
    EXPECT_TRUE(f.program->session().sensors().SensorOpen());  // reopened
    EXPECT_EQ(f.backend->openHandles(0), 1);
    // The waiting screen: white where the digits were.
    const QImage& surface = f.main().Image1().renderer().surface();
    EXPECT_EQ(surface.pixelColor(40, 100), QColor(Qt::white));
}

// The title names the input after each reopening; it is rewritten only
// when that name changes, never put back to the bare title on the way.
TEST(ProgramTest, ReopeningChangesTheTitleOnlyWhenTheInputDoes)
{
    const QString titleBase = QStringLiteral("CO2 monitor Ver1.00");
    const QString usb1 = titleBase + QStringLiteral(" (USB #1)");
    SimulatedDevice refusing;
    refusing.refusal = OpenFailure::PermissionDenied;
    struct Step {
        const char* name;
        std::function<void(ProgramFixture&)> change;  // before the data time-out
        QStringList titles;                           // the titles the reopening shows, in order
    };
    const Step steps[] = {
        {"the same sensor again", [](ProgramFixture&) {}, {}},
        {"a sensor that refuses in its place",
         [&](ProgramFixture& f) {
             f.backend->setPresent(0, false);
             f.backend->addDevice(refusing);
         },
         {titleBase}},
        {"the refusing one still there", [](ProgramFixture&) {}, {}},
        {"one that opens in its place",
         [](ProgramFixture& f) {
             f.backend->setPresent(1, false);
             f.backend->addDevice(SimulatedDevice{});
         },
         {usb1}},
        {"that one again", [](ProgramFixture&) {}, {}},
    };
    ProgramFixture f;
    f.start();
    ASSERT_EQ(f.main().windowTitle(), usb1);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(f);
        ProgramFixture::settle(100);  // the device change's count box, if any, is up
        QStringList titles;
        const QMetaObject::Connection watch = QObject::connect(&f.main(), &QWidget::windowTitleChanged,
                                                               [&](const QString& title) { titles << title; });
        expireDataTimeout(f);
        ASSERT_TRUE(ProgramFixture::waitFor([&] { return !f.program->session().RestartRequested(); }));
        ASSERT_TRUE(f.runOpening());
        ProgramFixture::settle(100);
        QObject::disconnect(watch);
        EXPECT_EQ(titles, step.titles);
    }
}

TEST(ProgramTest, NoReopenWhileTheOptionDialogIsVisible)
{
    ProgramFixture f;
    f.start();
    f.main().formOption().show();
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.backend->readsInProgress(0) == 1; }));
    const long long readsBefore = f.backend->readCalls(0);
    expireDataTimeout(f);
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return !f.program->session().RestartRequested(); }));
    f.runOpening();
    ProgramFixture::settle(300);
    // The open sensor was never closed: a closing would have woken the read,
    // and the reader still waits in the read it began before.
    EXPECT_TRUE(f.program->session().sensors().SensorOpen());
    EXPECT_EQ(f.backend->readCalls(0), readsBefore);
    EXPECT_EQ(f.backend->readsInProgress(0), 1);
    EXPECT_EQ(f.backend->openHandles(0), 1);
}

TEST(ProgramTest, NoSensorShowsOneBoxAndTimeoutsStackNoMore)
{
    ProgramFixture f(std::vector<SimulatedDevice>{});
    int timeoutsWhileShowing = 0;
    const auto timeoutsCome = [&] {
        // While the box is up, further time-outs come and reopen.
        while (timeoutsWhileShowing++ < 2) {
            expireDataTimeout(f);
            ProgramFixture::waitFor([&] { return !f.program->session().RestartRequested(); });
            f.runOpening();
            ProgramFixture::settle();
        }
    };
    f.boxes.whileShowing = timeoutsCome;  // a box that waits for its answer
    f.start();
    ASSERT_EQ(f.boxes.openBoxes() + int(timeoutsWhileShowing > 0), 1) << "the box is up";
    timeoutsCome();  // a box that did not wait is still up, unanswered
    ProgramFixture::settle();
    EXPECT_EQ(boxesWithText(f.boxes, SensorNotFound), 1);
    ASSERT_FALSE(f.boxes.shown.empty());
    EXPECT_EQ(f.boxes.shown.front().owner, &f.main());
    EXPECT_EQ(f.boxes.shown.front().kind, MessageKind::Error);
    EXPECT_EQ(f.main().windowTitle(), QStringLiteral("CO2 monitor Ver1.00"));
}

// The box takes the focus: closed once, it stays away while the sensor
// does, and the waiting screen says why; it comes again for a new outage.
TEST(ProgramTest, SensorNotFoundComesOncePerOutageAndTheWaitingScreenSaysWhy)
{
    ProgramFixture f(std::vector<SimulatedDevice>{});
    f.start();
    ASSERT_EQ(boxesWithText(f.boxes, SensorNotFound), 1);
    EXPECT_TRUE(f.boxes.shown.front().text.contains("co2monitor --simulate")) << "says what to do";
    f.boxes.answerOpenBoxes();
    const auto reopen = [&f] {
        expireDataTimeout(f);
        ASSERT_TRUE(ProgramFixture::waitFor([&] { return !f.program->session().RestartRequested(); }));
        f.runOpening();
        ProgramFixture::settle();
    };
    for (int i = 0; i < 3; ++i)
        reopen();
    EXPECT_EQ(boxesWithText(f.boxes, SensorNotFound), 1) << "not back at every reopening";

    const DisplayRenderer& shown = f.main().Image1().renderer();
    const auto waitingScreen = [&](const QString& reason) {
        DisplayRenderer expected(f.locale);
        expected.createSurface(shown.screenDpi());
        expected.DrawWaitingScreen(reason);
        return expected.surface();
    };
    EXPECT_EQ(shown.surface(), waitingScreen(SensorMissingReason(f.locale)));
    EXPECT_NE(shown.surface(), waitingScreen({})) << "the reason line shows";

    // Readings flow, then stop: a new outage, a new box.
    f.backend->addDevice(SimulatedDevice{});
    reopen();
    f.sendFrame(PlainFrame(ItemCo2, 800));
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return !f.program->problems().sensorMissing(); }));
    f.backend->setPresent(0, false);
    reopen();
    EXPECT_EQ(boxesWithText(f.boxes, SensorNotFound), 2);
}

// The line under "Waiting..." comes with the "not found" box, at the start
// and at a reopen, not one data time-out later: the clock does not move
// while the test waits for it. At the start the new window's own resizes
// may bring an idle pass anyway; at the reopen nothing else does.
TEST(ProgramTest, WaitingScreenSaysWhyAsSoonAsNoSensorIsFound)
{
    ProgramFixture f(std::vector<SimulatedDevice>{});
    f.writeSettings("[Option]\r\nRetryTime=7\r\nDevNumChgMsg=0\r\n");
    const DisplayRenderer& shown = f.main().Image1().renderer();
    const auto waitingScreen = [&](const QString& reason) {
        DisplayRenderer expected(f.locale);
        expected.createSurface(shown.screenDpi());
        expected.DrawWaitingScreen(reason);
        return expected.surface();
    };
    const auto saysWhy = [&] { return shown.surface() == waitingScreen(SensorMissingReason(f.locale)); };
    f.main().show();
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.program->session().openingPorts(); }));
    ASSERT_TRUE(f.runOpening());
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return boxesWithText(f.boxes, SensorNotFound) == 1; }));
    EXPECT_TRUE(ProgramFixture::waitFor(saysWhy)) << "at the start";

    // Readings, then the sensor goes: the time-out's waiting screen has no
    // reason yet, the reopening finds no sensor and says so.
    f.backend->addDevice(SimulatedDevice{});
    expireDataTimeout(f);
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return !f.program->session().RestartRequested(); }));
    ASSERT_TRUE(f.runOpening());
    ASSERT_TRUE(f.program->session().sensors().SensorOpen());
    f.sendFrame(PlainFrame(ItemCo2, 800));
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return !f.program->problems().sensorMissing(); }));
    f.backend->setPresent(0, false);
    expireDataTimeout(f);
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return !f.program->session().RestartRequested(); }));
    ASSERT_TRUE(f.runOpening());
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.program->problems().sensorMissing(); }));
    EXPECT_TRUE(ProgramFixture::waitFor(saysWhy)) << "after a reopen";
}

// A script that pulls the sensor right after a reading: the notice about it
// stays up, whichever comes first to the window, the reading or the unplug.
TEST(ProgramTest, NotConnectedNoticeRightAfterAReadingStays)
{
    ScriptParseResult parsed = ParseSensorScript(QStringLiteral("interval 100\n"
                                                                "42 12 89 DD 0D 00 00 00\n"
                                                                "50 04 D2 26 0D 00 00 00\n"
                                                                "unplug\n"
                                                                "sleep 600000\n"));
    ASSERT_TRUE(parsed.script) << parsed.error.toStdString();
    SimulatedDevice sensor;
    sensor.script = std::move(parsed.script);
    ProgramFixture f({sensor});
    f.writeSettings("[Option]\r\nDevNumChgMsg=1\r\n");
    QSignalSpy drawn(&f.main(), &TFormMain::readingDrawn);
    f.start();
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return drawn.count() == 1 && !f.boxes.shown.empty(); }));
    ProgramFixture::settle();
    EXPECT_EQ(f.program->session().reading().Co2Text, "1234");
    ASSERT_EQ(f.boxes.shown.size(), 1u);
    EXPECT_EQ(f.boxes.shown[0].text, QStringLiteral("CO2 sensor is not connected"));
    EXPECT_EQ(f.boxes.openBoxes(), 1);
}

// A later start on the same settings file: the window comes forward, takes
// its switches, and keeps its file and log unless another file is named.
TEST(ProgramTest, LaterStartRaisesTheWindowAndTakesItsArguments)
{
    ProgramFixture f;
    f.start();
    f.sendFrame(PlainFrame(ItemTemperature, 4745));
    f.sendFrame(PlainFrame(ItemCo2, 900));
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.main().formReport().log().lines().dataLineCount() > 0; }));
    f.main().showMinimized();
    ProgramFixture::settle(100);

    // A launcher's activation token is no file to switch to, whatever it ends with.
    f.program->takeLaterStart({f.program->session().settingsFile(), "/R", "--activation-token=opaque.ini"});
    EXPECT_FALSE(f.main().windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(f.main().formReport().CheckBoxRAW->isHidden());
    EXPECT_EQ(f.program->session().settingsFile(), f.dir.filePath("co2monitor.ini"));
    EXPECT_GT(f.main().formReport().log().lines().dataLineCount(), 0) << "the log is kept";

    f.program->takeLaterStart({f.dir.filePath("other.ini")});
    ASSERT_TRUE(
        ProgramFixture::waitFor([&] { return f.program->session().settingsFile() == f.dir.filePath("other.ini"); }));
}

// A dropped settings file moves the program's hold to it, unless another
// running program holds that file.
TEST(ProgramTest, DroppedSettingsFileHeldByAnotherProgramIsRefused)
{
    QTemporaryDir folder;
    const QString first = folder.filePath("co2monitor.ini");
    SingleInstance instance(first);
    ASSERT_TRUE(instance.tryHold());
    ProgramFixture f({SimulatedDevice{}}, {first}, QStringLiteral("co2monitor"), &instance);
    f.start();
    ASSERT_EQ(f.program->session().settingsFile(), first);

    const QString held = folder.filePath("held.ini");
    SingleInstance other(held);
    ASSERT_TRUE(other.tryHold());
    f.main().dropSettingsFile(held);
    ASSERT_FALSE(f.boxes.shown.empty());
    EXPECT_TRUE(f.boxes.shown.back().text.startsWith(held + " is in use by another running co2monitor"));
    EXPECT_EQ(f.program->session().settingsFile(), first) << "the file in use stays";

    const QString free = folder.filePath("free.ini");
    f.main().dropSettingsFile(free);
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.program->session().settingsFile() == free; }));
    EXPECT_TRUE(QFileInfo::exists(SingleInstance::lockFileName(free)));
    EXPECT_FALSE(QFileInfo::exists(SingleInstance::lockFileName(first))) << "the old file is let go";
    SingleInstance again(first);
    EXPECT_TRUE(again.tryHold());
}

// A settings file handed over or dropped that cannot be used leaves the
// program on its file, and a box says why: another user's unreadable file,
// the file in use gone with its folder.
TEST(ProgramTest, UnusableHandedSettingsFileIsToldAndTheFileInUseStays)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath("kept"));
    const QString inUse = folder.filePath("kept/co2monitor.ini");
    ProgramFixture f({SimulatedDevice{}}, {inUse});
    f.start();
    ASSERT_EQ(f.program->session().settingsFile(), inUse);
    // Root may read any file: a folder in the file's place cannot be read by anyone.
    const QString unreadable = folder.filePath("secret.ini");
    ASSERT_TRUE(QDir().mkpath(unreadable));

    struct Case {
        const char* name;
        std::function<void()> hand;
        QString box;
    };
    const Case cases[] = {
        {"dropped_unreadable_file", [&] { f.main().dropSettingsFile(unreadable); }, "Cannot read : " + unreadable},
        {"handed_unreadable_file", [&] { f.program->takeLaterStart({unreadable}); }, "Cannot read : " + unreadable},
        {"handed_file_in_a_folder_that_is_not_there",
         [&] { f.program->takeLaterStart({folder.filePath("none/b.ini")}); },
         "No such folder : " + folder.filePath("none") + "/"},
        {"handed_the_file_in_use_whose_folder_went",
         [&] {
             ASSERT_TRUE(QDir(folder.filePath("kept")).removeRecursively());
             f.program->takeLaterStart({inUse});
         },
         "No such folder : " + folder.filePath("kept") + "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = f.boxes.shown.size();
        c.hand();
        ProgramFixture::settle(100);
        ASSERT_EQ(f.boxes.shown.size(), before + 1);
        EXPECT_EQ(f.boxes.shown.back().text, c.box);
        EXPECT_EQ(f.program->session().settingsFile(), inUse) << "the file in use stays";
    }
    EXPECT_FALSE(QFileInfo::exists(f.dir.filePath("config/co2monitor/secret.ini")));
}

// Every box about the input goes by itself once readings flow again, so no
// box stands over live readings; a changed count keeps its advice up.
TEST(ProgramTest, NotConnectedNoticeGoesWhenReadingsFlowAgain)
{
    ProgramFixture f;
    f.start();
    ASSERT_TRUE(f.boxes.shown.empty());
    f.backend->setPresent(0, false);
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.boxes.openBoxes() == 1; }));
    ASSERT_EQ(f.boxes.shown.back().text, QStringLiteral("CO2 sensor is not connected"));

    f.backend->setPresent(0, true);
    expireDataTimeout(f);
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return !f.program->session().RestartRequested(); }));
    f.runOpening();
    ProgramFixture::settle();
    ASSERT_TRUE(f.program->session().sensors().SensorOpen());
    EXPECT_EQ(f.boxes.openBoxes(), 1);  // reopened, but no reading yet
    f.sendFrame(PlainFrame(ItemCo2, 800));
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.boxes.openBoxes() == 0; }, 3000));
    EXPECT_TRUE(f.boxes.opened.back()->closedByProgram);

    // Pulled again: the notice comes again, its guard down with the box.
    f.backend->setPresent(0, false);
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.boxes.openBoxes() == 1; }));
    EXPECT_EQ(f.boxes.shown.back().text, QStringLiteral("CO2 sensor is not connected"));
}

TEST(ProgramTest, SensorThatNeverSendsAValidFrameRaisesOneFirmwareBoxAtATime)
{
    ProgramFixture f;
    f.start();
    int framesWhileShowing = 0;
    // Sends a second batch while the first box is up. The counter lets this happen once, so a
    // wrongly raised second box would be counted instead of sending frames again.
    f.boxes.whileShowing = [&] {
        if (framesWhileShowing++ == 0) {
            for (int i = 0; i < 18; ++i)
                f.sendFrame(SensorFrame{});
            ProgramFixture::settle(300);
        }
    };
    // Default-made frames carry no valid reading. The 18 of them must be enough to raise the box.
    for (int i = 0; i < 18; ++i)
        f.sendFrame(SensorFrame{});
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return !f.boxes.shown.empty(); }));
    ProgramFixture::settle(300);
    ASSERT_EQ(f.boxes.shown.size(), 1u);
    EXPECT_TRUE(f.boxes.shown[0].text.endsWith("\r\n\r\nUnsupported firmware version"));
    EXPECT_TRUE(f.boxes.shown[0].text.startsWith("co2monitor : Simulated CO2 sensor Ver1.00"));
}

TEST(ProgramTest, DroppedFilesOnlyAnIniFileCounts)
{
    ProgramFixture f;
    f.start();
    const QString before = f.program->session().settingsFile();
    f.main().dropSettingsFile(f.dir.filePath("notes.txt"));
    EXPECT_EQ(f.program->session().settingsFile(), before);
    {
        // Two files dropped at once: only the first counts, and it is no ".ini".
        QMimeData mime;
        mime.setUrls(
            {QUrl::fromLocalFile(f.dir.filePath("notes.txt")), QUrl::fromLocalFile(f.dir.filePath("second.ini"))});
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&f.main(), &drop);
        EXPECT_EQ(f.program->session().settingsFile(), before);
        EXPECT_FALSE(QFileInfo::exists(f.dir.filePath("second.ini")));
    }
    {
        // A name whose bytes are not UTF-8 arrives with U+FFFD in their place:
        // refused with a box, rather than making a file of another name.
        const QUrl url = QUrl::fromEncoded("file://" + QUrl::toPercentEncoding(f.dir.path(), "/") + "/bad%FF%FE.ini");
        f.main().dropSettingsFile(url.toLocalFile());
        EXPECT_EQ(f.program->session().settingsFile(), before);
        ASSERT_EQ(f.boxes.shown.size(), 1u);
        EXPECT_TRUE(f.boxes.shown[0].text.contains("not UTF-8")) << f.boxes.shown[0].text.toStdString();
        EXPECT_EQ(QDir(f.dir.path()).entryList({QStringLiteral("bad*")}, QDir::Files), QStringList());
    }

    QFile dropped(f.dir.filePath("colours.ini"));
    ASSERT_TRUE(dropped.open(QIODevice::WriteOnly));
    dropped.write("[AlartColor]\r\nLevel1=0x0000FF00\r\n");
    dropped.close();
    f.main().dropSettingsFile(dropped.fileName());
    EXPECT_EQ(f.program->session().settingsFile(), dropped.fileName());
    EXPECT_EQ(f.program->session().settings().settings().AlartColor.Level1, 0x0000FF00u);
    // The settings in use before the drop were saved first.
    QFile saved(before);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_GT(saved.size(), 100);
}

TEST(ProgramTest, ShutdownClosesTheSensorAndSavesTheSettings)
{
    ProgramFixture f;
    f.start();
    ASSERT_EQ(f.backend->openHandles(0), 1);
    f.main().close();
    EXPECT_EQ(f.backend->openHandles(0), 0);
    QFile saved(f.program->session().settingsFile());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    ASSERT_EQ(bytes.size() % 2, 0);
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                            (bytes.size() - 2) / 2);
    EXPECT_TRUE(text.startsWith("[Option]\r\nVersion=CO2 monitor Ver"));
    EXPECT_TRUE(text.contains("[AlartColor]"));
}

TEST(ProgramTest, TerminationSignalRunsTheShutdown)
{
    ProgramFixture f;
    SignalBridge bridge;
    QObject::connect(&bridge, &SignalBridge::terminationRequested, &f.main(), &QWidget::close);
    f.start();
    ASSERT_EQ(f.backend->openHandles(0), 1);
    std::raise(SIGTERM);
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.backend->openHandles(0) == 0; }));
    QFile saved(f.program->session().settingsFile());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_GT(saved.size(), 100);
}

// The sensor is pulled right after a reading: the reading reaches the GUI
// thread before the unplug does, and the idle pass that shows it comes after
// the "CO2 sensor is not connected" notice. That reading is from the sensor
// that went; the notice stays until a reading of a sensor opened since.
TEST(ProgramTest, NotConnectedNoticeStaysForTheReadingOfTheSensorThatWent)
{
    ProgramFixture f;
    int drawn = 0;
    QObject::connect(&f.main(), &TFormMain::readingDrawn, [&] { ++drawn; });
    f.writeSettings("[Option]\r\nDevNumChgMsg=1\r\n");
    f.start();
    ASSERT_TRUE(f.program->session().sensors().SensorOpen());
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.backend->readsInProgress(0) == 1; }));
    const long long reads = f.backend->readCalls(0);
    f.sendFrame(PlainFrame(ItemCo2, 1234));
    // The reader has handed the reading over once it reads again.
    ASSERT_TRUE(waitWithoutEvents([&] { return f.backend->readCalls(0) > reads; }));
    f.backend->setPresent(0, false);
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return drawn == 1 && !f.boxes.shown.empty(); }));
    ProgramFixture::settle();
    ASSERT_EQ(f.boxes.shown.size(), 1u);
    EXPECT_EQ(f.boxes.shown[0].text, QStringLiteral("CO2 sensor is not connected"));
    EXPECT_EQ(f.boxes.openBoxes(), 1) << "the reading from before the unplug left it up";

    // Back and reopened: still up until the sensor reads.
    f.backend->setPresent(0, true);
    f.clock.advance(9000);
    f.program->session().Timer1Timer();
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return !f.program->session().RestartRequested(); }));
    ASSERT_TRUE(f.runOpening());
    ASSERT_TRUE(f.program->session().sensors().SensorOpen());
    EXPECT_EQ(f.boxes.openBoxes(), 1);
    f.sendFrame(PlainFrame(ItemCo2, 800));
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return drawn == 2; }));
    EXPECT_EQ(f.boxes.openBoxes(), 0);
    EXPECT_TRUE(f.boxes.opened[0]->closedByProgram);
}

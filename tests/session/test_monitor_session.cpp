// The program's life, once for both front ends: a session with a front end
// that shows nothing, under a QCoreApplication.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <functional>

#include "sensor/sensor_link.h"
#include "session/command_line.h"
#include "session_fixture.h"
#include "support/scramble.h"

using namespace co2;
using co2::test::PlainFrame;
using co2::test::SessionFixture;

namespace {

void sendReading(SessionFixture& f)
{
    f.sendFrame(PlainFrame(ItemTemperature, 4745));  // 23.4 degrees
    f.sendFrame(test::Scramble(PlainFrame(ItemCo2, 1234)));
}

}  // namespace

TEST(MonitorSessionTest, StartOpensTheSensorAndReadingsReachTheFrontAsNumbersToo)
{
    SessionFixture f;
    f.start();
    EXPECT_EQ(f.session->settingsFile(), f.settingsPath());
    EXPECT_TRUE(QFileInfo::exists(f.settingsPath()));
    EXPECT_TRUE(f.session->sensors().SensorOpen());
    EXPECT_EQ(f.front.starts, 1);
    EXPECT_EQ(f.front.openings, 1);
    ASSERT_FALSE(f.front.captions.empty());
    EXPECT_EQ(f.front.captions.back(), TitleBaseText() + QStringLiteral(" (USB #1)"));
    EXPECT_TRUE(f.problems.empty());

    sendReading(f);
    ASSERT_TRUE(SessionFixture::waitFor([&] { return f.front.drawn > 0; }));
    const ReadingState& r = f.session->reading();
    EXPECT_EQ(r.Co2Text, "1234");
    EXPECT_EQ(r.TempText, "23.4");
    EXPECT_EQ(r.Co2Ppm, 1234);
    EXPECT_EQ(r.TempTenths, 234);
    EXPECT_FALSE(r.RedrawRequested) << "the idle pass has shown it";
    EXPECT_EQ(f.session->frameCounts().received, 2u);
    EXPECT_TRUE(f.session->log().text().contains(", 1234, 23.4\r\n"));
}

// No valid frame for longer than RetryTime: the front shows that the
// program waits and the idle pass reopens the input, unless the front
// says not now (the option dialog is open).
TEST(MonitorSessionTest, DataTimeoutReopensTheInputWhenTheFrontAllows)
{
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "allowed" : "not now");
        SessionFixture f;
        f.front.restartAllowed = allowed;
        f.start();
        const int openingsBefore = f.front.openings;
        f.clock.advance(8000 - 500);  // the opening has taken its 500 ms of them
        f.session->Timer1Timer();
        EXPECT_EQ(f.front.timeOuts, 0) << "8 s is not yet more than 8 s";
        f.clock.advance(1);
        f.session->Timer1Timer();
        EXPECT_EQ(f.front.timeOuts, 1);
        EXPECT_TRUE(f.session->RestartRequested());
        ASSERT_TRUE(SessionFixture::waitFor([&] { return !f.session->RestartRequested(); }));
        ASSERT_TRUE(f.runOpening());
        EXPECT_EQ(f.front.openings, openingsBefore + (allowed ? 1 : 0));
        EXPECT_TRUE(f.session->sensors().SensorOpen());
        EXPECT_FALSE(f.session->openingPorts());
    }
}

// Without a test moving it along, the session's own timer runs the check
// when the clock's tick says the time-out is due, once; a change of
// RetryTime sets the timer again, so a shorter one is not waited out at the
// length it had before.
TEST(MonitorSessionTest, DataTimeoutTimerFollowsTheTickAndRetryTime)
{
    struct Case {
        const char* name;
        std::uint32_t silentMs;
        int timeOuts;
    };
    const Case cases[] = {
        {"not_yet_due", 8000, 0},
        {"due", 8001, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        f.writeSettings("[Option]\r\nRetryTime=100\r\n");
        f.start();
        f.clock.advance(c.silentMs - 500);  // the opening has taken its 500 ms of them
        f.session->settings().update([](Settings& s) { s.Option.RetryTime = 8; });
        f.clock.advance(0);  // what is due now runs
        QCoreApplication::processEvents();
        EXPECT_EQ(f.front.timeOuts, c.timeOuts);
    }
}

// Silence makes the humidity unknown: what the sensor said before the
// time-out is not shown as if measured now. The temperature keeps its text.
TEST(MonitorSessionTest, DataTimeoutForgetsTheHumidity)
{
    SessionFixture f;
    f.start();
    f.sendFrame(PlainFrame(ItemHumidity, 4520));
    sendReading(f);
    ASSERT_TRUE(SessionFixture::waitFor([&] { return f.front.drawn > 0; }));
    EXPECT_EQ(f.session->reading().HumidityText, "45.2");
    f.clock.advance(8001);
    f.session->Timer1Timer();
    EXPECT_EQ(f.front.timeOuts, 1);
    EXPECT_TRUE(f.session->reading().HumidityText.isEmpty());
    EXPECT_FALSE(f.session->reading().HumidityHundredths);
    EXPECT_EQ(f.session->reading().TempText, "23.4");
}

// The stop order: the log is saved first, while everything still stands,
// then the relay and the sensor close and the settings file is written.
TEST(MonitorSessionTest, StopSavesTheLogFirstAndEndsOnce)
{
    SessionFixture f({SimulatedDevice{}}, {QStringLiteral("/S")});
    QTemporaryDir saveFolder;
    f.writeSettings("[Option]\r\nSaveFolder=" + saveFolder.path().toUtf8()
                    + "/\r\n[OutputPort]\r\nTCPenable=1\r\nTCPport=0\r\n");
    f.start();
    ASSERT_GT(f.session->relay().RelayServerPort(), 0);
    sendReading(f);
    ASSERT_TRUE(SessionFixture::waitFor([&] { return f.front.drawn > 0; }));

    QSignalSpy finished(f.session.get(), &MonitorSession::finished);
    QFile::remove(f.settingsPath());
    f.session->stop();
    f.session->stop();

    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(f.session->sensors().SensorOpen());
    EXPECT_EQ(f.session->relay().RelayServerPort(), 0);
    EXPECT_TRUE(QFileInfo::exists(f.settingsPath())) << "the settings are written at the end";
    ASSERT_FALSE(f.front.notes.empty());
    EXPECT_EQ(f.front.notes.back().second, QStringLiteral("Stopped"));
    const QStringList saved = QDir(saveFolder.path()).entryList({QStringLiteral("*.csv")}, QDir::Files);
    ASSERT_EQ(saved.size(), 1);
    QFile csv(saveFolder.filePath(saved[0]));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(csv.readAll().contains(", 1234, 23.4"));
}

// The log is saved before anything closes: a save that fails asks while
// the relay still listens and the sensor is still open.
TEST(MonitorSessionTest, StopAsksAboutTheLogWhileEverythingStillRuns)
{
    SessionFixture f({SimulatedDevice{}}, {QStringLiteral("/S")});
    f.writeSettings("[Option]\r\nSaveFolder=" + f.dir.filePath("gone").toUtf8()
                    + "/\r\n[OutputPort]\r\nTCPenable=1\r\nTCPport=0\r\n");
    f.start();
    sendReading(f);
    ASSERT_TRUE(SessionFixture::waitFor([&] { return f.front.drawn > 0; }));
    std::vector<std::pair<int, bool>> whenAsked;  // relay port, sensor open
    f.front.onAskToRetry = [&] {
        whenAsked.emplace_back(f.session->relay().RelayServerPort(), f.session->sensors().SensorOpen());
    };
    f.session->stop();
    ASSERT_EQ(whenAsked.size(), 1u);
    EXPECT_GT(whenAsked[0].first, 0);
    EXPECT_TRUE(whenAsked[0].second);
    EXPECT_TRUE(f.session->stopLostData());
}

// A remote port that is no number: told in a note and a box, and the relay
// output, which does not depend on the input, still starts.
TEST(MonitorSessionTest, RemotePortThatIsNoNumberLeavesTheRelayOutputRunning)
{
    SessionFixture f;
    f.writeSettings("[InputPort]\r\nUSBenable=0\r\nTCPhost=127.0.0.1\r\nTCPport=abc\r\n"
                    "[OutputPort]\r\nTCPenable=1\r\nTCPport=0\r\n");
    f.start();
    EXPECT_TRUE(f.front.noted(QStringLiteral("Not a port number for the remote sensor 127.0.0.1: \"abc\"")));
    ASSERT_EQ(f.problems.size(), 1u);
    EXPECT_EQ(f.problems[0].kind, ProblemKind::TcpClientOpenError);
    EXPECT_EQ(f.problems[0].message.text,
              QStringLiteral("TCP client open error\r\n127.0.0.1 : \"abc\" \u2013 not a port number"));
    const int port = f.session->relay().RelayServerPort();
    ASSERT_GT(port, 0);
    EXPECT_TRUE(f.front.noted(QStringLiteral("Relaying on port %1").arg(port)));
}

// Two sessions in one process: the second reads the first through its
// relay and asks it for its sensor's label until it has it.
TEST(MonitorSessionTest, RelayInputAsksForTheLabelOfTheSensorBehindIt)
{
    SessionFixture sender;
    sender.writeSettings("[OutputPort]\r\nTCPenable=1\r\nTCPport=0\r\n");
    sender.start();
    const int port = sender.session->relay().RelayServerPort();
    ASSERT_GT(port, 0);
    ASSERT_FALSE(sender.session->deviceLabel().isEmpty());

    SessionFixture receiver(std::vector<SimulatedDevice>{});
    receiver.writeSettings("[InputPort]\r\nUSBenable=0\r\nTCPhost=127.0.0.1\r\nTCPport=" + QByteArray::number(port)
                           + "\r\n");
    receiver.start();
    ASSERT_FALSE(receiver.front.captions.empty());
    EXPECT_EQ(receiver.front.captions.back(), RemoteInputCaption(QStringLiteral("127.0.0.1"), port));
    for (int i = 0; i < 3 && receiver.session->deviceLabel().isEmpty(); ++i) {
        sendReading(sender);
        SessionFixture::waitFor([&] { return !receiver.session->deviceLabel().isEmpty(); }, 2000);
    }
    EXPECT_EQ(receiver.session->deviceLabel(), sender.session->deviceLabel());
    EXPECT_EQ(receiver.front.labels.back(), sender.session->deviceLabel());
    sendReading(sender);  // the label may have come with the connection, before any reading
    ASSERT_TRUE(SessionFixture::waitFor([&] { return receiver.session->reading().Co2Ppm == 1234; }));
}

TEST(MonitorSessionTest, ReadingsShownCrossTheWarningLevelsOnceWhileNoticesAreOn)
{
    struct Case {
        const char* settings;
        std::vector<AirNotice> expected;
    };
    const Case cases[] = {
        {"[Option]\r\nALM1=1000\r\nALM2=1500\r\n",
         {{AirNoticeKind::AboveLevel1, 1100}, {AirNoticeKind::AboveLevel2, 1600}, {AirNoticeKind::FineAgain, 800}}},
        {"[Option]\r\nALM1=1000\r\nALM2=1500\r\n[Notify]\r\nEnable=0\r\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        SessionFixture f;
        f.writeSettings(c.settings);
        f.start();
        for (unsigned ppm : {900u, 1100u, 980u, 1120u, 1600u, 800u}) {
            f.sendFrame(PlainFrame(ItemCo2, ppm));
            ASSERT_TRUE(SessionFixture::waitFor([&] { return f.session->reading().Co2Ppm == int(ppm); }));
            ASSERT_TRUE(SessionFixture::waitFor([&] { return !f.session->reading().RedrawRequested; }));
        }
        EXPECT_EQ(f.front.airNotices, c.expected);
    }
}

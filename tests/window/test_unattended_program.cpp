// The program as it runs unattended: a sensor that goes away and comes back,
// odd time-out settings, signals from the system.
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <atomic>
#include <csignal>
#include <map>

#include "app/signal_bridge.h"
#include "sensor/sensor_link.h"
#include "sensor/sensor_script.h"
#include "session/data_timeout.h"
#include "support/program_fixture.h"

using namespace co2;
using co2::test::ProgramFixture;

namespace {

// The script's side of the test clock: read on the simulated sensor's own
// thread, so it is atomic; the test moves it together with the program's.
class ScriptClock final : public Clock {
public:
    std::uint32_t tickMs() const override { return tick.load(); }
    QDateTime now() const override { return {}; }
    std::atomic<std::uint32_t> tick{test::TestClock{}.tick};
};

// The settings file as text; a file this program creates is UTF-16LE.
QString savedSettings(ProgramFixture& f)
{
    QFile saved(f.program->session().settingsFile());
    if (!saved.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = saved.readAll();
    if (!bytes.startsWith("\xFF\xFE"))
        return QString::fromUtf8(bytes);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
}

}  // namespace

// A sensor gone longer than the time-out, back while the "CO2 sensor not
// found" box is up and nobody answers it: the monitor must read it again and
// take the box away by itself.
TEST(UnattendedProgramTest, SensorBackAfterAnUnplugIsReadWhileNobodyAnswersTheBox)
{
    QByteArray script = "interval 500\n"
                        "50 03 20 73 0D 00 00 00\n"  // CO2 800 ppm
                        "unplug\n"
                        "sleep 12000\n"
                        "plug\n";
    for (int i = 0; i < 200; ++i)
        script += "42 12 89 DD 0D 00 00 00\n"   // 23.4 degrees
                  "50 04 D2 26 0D 00 00 00\n";  // CO2 1234 ppm
    ScriptParseResult parsed = ParseSensorScript(QString::fromLatin1(script));
    ASSERT_TRUE(parsed.script) << parsed.error.toStdString();
    ScriptClock scriptClock;
    SimulatedDevice sensor;
    sensor.script = std::move(parsed.script);
    sensor.clock = &scriptClock;

    ProgramFixture f({sensor});
    f.writeSettings("[Option]\r\nDevNumChgMsg=0\r\n");
    QSignalSpy drawn(&f.main(), &TFormMain::readingDrawn);
    const std::uint32_t start = f.clock.tick;  // the script starts at the first opening
    const std::uint32_t end = start + 70'000;
    std::map<std::uint32_t, int> drawnAt;  // readings drawn so far, by script second

    // Moves both clocks in steps, with the time-out check every second, as
    // the running program sees time. Re-entered from inside a box that waits
    // for its answer: nobody ever answers it.
    const std::function<void()> play = [&] {
        while (f.clock.tick < end) {
            f.clock.advance(100);
            scriptClock.tick += 100;
            if ((f.clock.tick - start) % 1000 == 0) {
                f.program->session().Timer1Timer();
                const std::uint32_t second = (f.clock.tick - start) / 1000;
                // Once the sensor is back a reading is due every second: a
                // busy machine's reader thread gets the real time to deliver
                // it before the clocks move on.
                if (second >= 20)
                    ProgramFixture::waitFor([&] { return int(drawn.count()) > drawnAt[second - 1]; }, 1000);
                drawnAt[second] = int(drawn.count());
            }
            ProgramFixture::settle(3);
        }
    };
    f.boxes.whileShowing = play;
    f.start();
    play();

    EXPECT_EQ(f.boxes.shown.size(), 1u);
    ASSERT_FALSE(f.boxes.shown.empty());
    EXPECT_TRUE(f.boxes.shown[0].text.startsWith("CO2 sensor not found\r\n"));
    // The sensor is back from 13.5 s; the time-out at 19 s reopens it.
    EXPECT_EQ(drawnAt[13], drawnAt[10]) << "nothing read while the sensor was away";
    for (const std::uint32_t second : {25u, 40u, 70u}) {
        SCOPED_TRACE(second);
        EXPECT_GE(drawnAt[second] - drawnAt[second - 5], 4) << "readings flow every second";
    }
    EXPECT_EQ(f.program->session().reading().Co2Text, "1234");
    // The box went by itself once readings flowed.
    ASSERT_EQ(f.boxes.opened.size(), 1u);
    EXPECT_TRUE(f.boxes.opened[0]->closedByProgram);
    EXPECT_EQ(f.boxes.openBoxes(), 0);
}

// The time-out is RetryTime seconds, saturated, never wrapped: 4294968 s
// times 1000 is 704 ms in 32 bits.
TEST(UnattendedProgramTest, DataTimeoutFromTheSettingsFile)
{
    struct Case {
        const char* name;
        const char* retryTime;
        std::uint32_t silentMs;
        bool reopens;
    };
    const Case cases[] = {
        {"default_not_yet", "8", 8000, false},
        {"default_past", "8", 8001, true},
        {"small_values_are_the_default", "3", 8001, true},
        {"large_value_does_not_wrap_to_704_ms", "4294968", 2000, false},
        {"largest_value_does_not_wrap", "2147483647", 60'000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f;
        f.writeSettings(QByteArray("[Option]\r\nRetryTime=") + c.retryTime + "\r\n");
        f.start();
        f.clock.advance(c.silentMs - 500);  // the opening has taken its 500 ms of them
        f.program->session().Timer1Timer();
        EXPECT_EQ(f.program->session().RestartRequested(), c.reopens);
    }
}

// The age of the last frame is unsigned 32-bit tick arithmetic, checked about
// once a second: a saturated limit must still be one such a check can pass.
TEST(UnattendedProgramTest, DataTimeoutOnTheWrappingTick)
{
    struct Case {
        const char* name;
        std::uint32_t now;
        std::uint32_t lastFrame;
        std::uint32_t retrySeconds;
        bool timedOut;
    };
    const Case cases[] = {
        {"tick_wrapped_young_frame", 3000, 0xFFFF'F000u, 8, false},
        {"tick_wrapped_old_frame", 9000, 0xFFFF'F000u, 8, true},
        // A limit near 2^32 ms could fall between two checks; then the age
        // wraps and the time-out never comes.
        {"saturated_limit_is_reached", 0x8000'1000u, 0, 0xFFFF'FFFFu, true},
        {"saturated_limit_not_before", 0x7FFF'F000u, 0, 0xFFFF'FFFFu, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DataTimedOut(c.now, c.lastFrame, c.retrySeconds), c.timedOut);
    }
}

// What each signal does to the running program: those that end a program end
// this one in order (sensor closed, settings saved, as a close of the window
// does); a broken pipe is ignored (the relay writes to clients that may
// vanish at any time).
TEST(UnattendedProgramTest, SignalsFromTheSystem)
{
    struct Case {
        const char* name;
        int signalNumber;
        bool endsInOrder;
    };
    const Case cases[] = {
        {"terminate", SIGTERM, true},
        {"interrupt", SIGINT, true},
        {"terminal_closed", SIGHUP, true},
        {"broken_pipe", SIGPIPE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // As a program starts: whatever the parent ignored is not ignored here.
        std::signal(c.signalNumber, SIG_DFL);
        ProgramFixture f;
        SignalBridge bridge;
        QObject::connect(&bridge, &SignalBridge::terminationRequested, &f.main(), &QWidget::close);
        QSignalSpy done(&f.main(), &TFormMain::shutdownComplete);
        f.start();
        ASSERT_EQ(f.backend->openHandles(0), 1);
        ASSERT_TRUE(QFile::remove(f.program->session().settingsFile()));  // so the save is seen

        std::raise(c.signalNumber);  // without the handling, the test program ends here
        if (!c.endsInOrder) {
            ProgramFixture::settle(300);
            EXPECT_EQ(done.count(), 0);
            EXPECT_EQ(f.backend->openHandles(0), 1);
            continue;
        }
        ASSERT_TRUE(ProgramFixture::waitFor([&] { return done.count() > 0; }));
        EXPECT_EQ(f.backend->openHandles(0), 0);
        EXPECT_TRUE(savedSettings(f).contains(QStringLiteral("[Option]")));
    }
}

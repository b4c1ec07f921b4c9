// What each opening of the ports reads of the settings file: once (not at
// all at a reopening when the file cannot have changed), and the [MQTT] and
// [Metrics] sections as the file holds them at that opening.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "mqtt/mqtt_publishing.h"
#include "session_fixture.h"
#include "support/file_openings.h"
#include "support/settled_file.h"

using namespace co2;
using co2::test::FileOpenings;
using co2::test::SessionFixture;

namespace {

// After the data time-out the input is reopened; this waits until it has been.
void reopenAfterDataTimeout(SessionFixture& f)
{
    const int openings = f.front.openings;
    f.clock.advance(9000);
    f.session->Timer1Timer();
    ASSERT_TRUE(SessionFixture::waitFor([&] { return !f.session->RestartRequested(); }));
    ASSERT_TRUE(f.runOpening());
    ASSERT_GT(f.front.openings, openings);
}

void reload(SessionFixture& f)
{
    f.session->reload();
    ASSERT_TRUE(f.runOpening());
}

QByteArray outputSections(const char* sensorId, int metricsPort)
{
    // Port 1 on loopback: nothing answers, and the feed waits to try again.
    return "[MQTT]\r\nEnable=1\r\nHost=127.0.0.1\r\nPort=1\r\nSensorId=" + QByteArray(sensorId)
           + "\r\n[Metrics]\r\nEnable=1\r\nPort=" + QByteArray::number(metricsPort) + "\r\n";
}

}  // namespace

TEST(SettingsReadsTest, EachOpeningReadsTheSettingsFileOnce)
{
    struct Case {
        const char* name;
        std::function<void(SessionFixture&)> opening;
    };
    const Case cases[] = {
        {"the start", [](SessionFixture& f) { f.start(); }},
        {"a reload", reload},
        {"a reopening after the data time-out", reopenAfterDataTimeout},
    };
    SessionFixture f;
    f.writeSettings(outputSections("desk", 9464));
    FileOpenings openings(f.settingsPath());
    ASSERT_TRUE(openings.watching()) << std::strerror(errno);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int openingsBefore = f.front.openings;
        c.opening(f);
        ASSERT_EQ(f.front.openings, openingsBefore + 1);
        EXPECT_EQ(openings.take(), 1);
    }
}

// An edited [MQTT] or [Metrics] reaches MQTT and the metrics endpoint at the
// next opening of the ports, whatever opens them; a reload that could not
// reopen at once (the option dialog is open) does not leave the opening that
// comes later with what that reload read.
TEST(SettingsReadsTest, AnEditedOutputSectionIsTakenAtTheNextOpening)
{
    struct Case {
        const char* name;
        std::function<void(SessionFixture&)> before;  // before the file is edited
        std::function<void(SessionFixture&)> opening;
    };
    const Case cases[] = {
        {"a reopening after the data time-out", [](SessionFixture&) {}, reopenAfterDataTimeout},
        {"a reload", [](SessionFixture&) {}, reload},
        {"a reopening after a reload that had to wait",
         [](SessionFixture& f) {
             f.front.restartAllowed = false;
             f.session->reload();
             f.front.restartAllowed = true;
         },
         reopenAfterDataTimeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        f.writeSettings(outputSections("desk", 9464));
        f.start();
        ASSERT_NE(f.session->mqtt().publisher(), nullptr);
        EXPECT_EQ(f.session->mqtt().publisher()->sensorId(), QStringLiteral("desk"));
        c.before(f);
        f.writeSettings(outputSections("hall", 9465));
        c.opening(f);
        ASSERT_NE(f.session->mqtt().publisher(), nullptr);
        EXPECT_EQ(f.session->mqtt().publisher()->sensorId(), QStringLiteral("hall"));
        EXPECT_EQ(f.session->settings().settings().Metrics.Port, 9465);
    }
}

// A reopening after the data time-out reads the file only when it can have
// changed since it was last read: an edit is taken at the next reopening as
// ever, and so is any file written too short a while ago to tell.
TEST(SettingsReadsTest, AReopeningReadsTheFileOnlyWhenItCanHaveChanged)
{
    struct Step {
        const char* name;
        std::function<void(SessionFixture&)> before;
        int reads;
        const char* sensorId;  // as the reopening leaves it
    };
    const auto settle = [](SessionFixture& f) { ASSERT_TRUE(co2::test::WaitUntilSettled(f.settingsPath())); };
    const Step steps[] = {
        {"nothing changed", [](SessionFixture&) {}, 0, "desk"},
        {"nothing changed again", [](SessionFixture&) {}, 0, "desk"},
        {"the [MQTT] section edited", [](SessionFixture& f) { f.writeSettings(outputSections("hall", 9465)); }, 1,
         "hall"},
        {"right after that edit", [](SessionFixture&) {}, 1, "hall"},
        {"once that edit lies back", settle, 1, "hall"},
        {"nothing changed since", [](SessionFixture&) {}, 0, "hall"},
        {"edited back", [](SessionFixture& f) { f.writeSettings(outputSections("desk", 9464)); }, 1, "desk"},
    };
    SessionFixture f;
    f.writeSettings(outputSections("desk", 9464));
    settle(f);
    f.start();
    FileOpenings openings(f.settingsPath());
    ASSERT_TRUE(openings.watching()) << std::strerror(errno);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.before(f);
        openings.take();
        reopenAfterDataTimeout(f);
        EXPECT_EQ(openings.take(), step.reads);
        ASSERT_NE(f.session->mqtt().publisher(), nullptr);
        EXPECT_EQ(f.session->mqtt().publisher()->sensorId(), QString::fromLatin1(step.sensorId));
    }
}

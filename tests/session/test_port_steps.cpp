#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include "sensor/sensor_link.h"
#include "session_fixture.h"

using namespace co2;
using co2::test::SessionFixture;
using Step = MonitorSession::PortStep;

namespace {

// A request while a step of the opening waits, each on the test clock:
// the rule is that an open or a stop supersedes the step, SIGHUP waits for
// it once, and the data time-out's reopen is dropped.
struct StepCase {
    const char* name;
    Step waitingIn;
    std::function<void(SessionFixture&)> request;
    std::function<void(SessionFixture&)> check;
};
void PrintTo(const StepCase& c, std::ostream* os)
{
    *os << c.name;
}

class PortStepTest : public ::testing::TestWithParam<StepCase> {};

// Brings a started session into the step: the settle of the start, or the
// pause of a reopen after a data time-out.
void reach(SessionFixture& f, Step step)
{
    f.session->start();
    ASSERT_EQ(f.session->portStep(), Step::Settling);
    if (step == Step::Settling)
        return;
    ASSERT_TRUE(f.runOpening());
    f.clock.advance(9000);  // the data time-out fires on the clock
    ASSERT_TRUE(f.session->RestartRequested());
    ASSERT_TRUE(SessionFixture::waitFor([&] { return f.session->portStep() == Step::Pausing; }));
}

TEST_P(PortStepTest, ARequestWhileAStepWaits)
{
    const StepCase& c = GetParam();
    SessionFixture f;
    f.writeSettings("[Option]\r\nALM1=900\r\n");
    reach(f, c.waitingIn);
    c.request(f);
    c.check(f);
}

const StepCase StepCases[] = {
    {"sighup_during_the_settle_reads_the_file_once_the_opening_ends", Step::Settling,
     [](SessionFixture& f) {
         f.writeSettings("[Option]\r\nALM1=700\r\n");
         f.session->reload();
         f.session->reload();  // one more while it waits: still one reading of the file
     },
     [](SessionFixture& f) {
         int waitingNotes = 0;
         for (const auto& note : f.front.notes)
             waitingNotes += note.second.startsWith(QStringLiteral("The ports are being opened"));
         EXPECT_EQ(waitingNotes, 1);
         EXPECT_EQ(f.session->settings().settings().Option.ALM1, "900") << "not read inside the opening";
         const int openings = f.front.openings;
         ASSERT_TRUE(f.runOpening());  // the start's opening ends, the reload follows from the event loop
         ASSERT_TRUE(SessionFixture::waitFor([&] { return f.session->openingPorts(); }));
         EXPECT_EQ(f.session->settings().settings().Option.ALM1, "700");
         ASSERT_TRUE(f.runOpening());
         EXPECT_EQ(f.front.openings, openings + 1);
         EXPECT_TRUE(f.session->sensors().SensorOpen());
     }},
    {"dropped_file_during_the_pause_opens_at_once_with_its_settings", Step::Pausing,
     [](SessionFixture& f) {
         const QString other = f.dir.filePath(QStringLiteral("other.ini"));
         QFile file(other);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         file.write("[Option]\r\nALM1=650\r\n");
         file.close();
         f.session->useSettingsFile(other);
     },
     [](SessionFixture& f) {
         EXPECT_EQ(f.session->portStep(), Step::Settling) << "the pause gave way to the new opening";
         EXPECT_EQ(f.session->settings().settings().Option.ALM1, "650");
         const int openings = f.front.openings;
         ASSERT_TRUE(f.runOpening());
         EXPECT_EQ(f.front.openings, openings) << "one opening, not the pause's as well";
         EXPECT_TRUE(f.session->sensors().SensorOpen());
     }},
    {"stop_during_the_settle_opens_nothing_and_ends", Step::Settling,
     [](SessionFixture& f) {
         QSignalSpy finished(f.session.get(), &MonitorSession::finished);
         f.session->stop();
         EXPECT_EQ(finished.count(), 1);
     },
     [](SessionFixture& f) {
         EXPECT_EQ(f.session->portStep(), Step::Stopped);
         f.clock.advance(60000);  // no step is left to run
         QCoreApplication::processEvents();
         EXPECT_FALSE(f.session->sensors().SensorOpen());
         EXPECT_TRUE(f.front.noted(QStringLiteral("Stopped")));
     }},
    {"stop_during_the_pause_opens_nothing_and_ends", Step::Pausing, [](SessionFixture& f) { f.session->stop(); },
     [](SessionFixture& f) {
         f.clock.advance(60000);
         QCoreApplication::processEvents();
         EXPECT_EQ(f.session->portStep(), Step::Stopped);
         EXPECT_FALSE(f.session->sensors().SensorOpen());
     }},
    {"data_time_out_during_the_settle_is_dropped", Step::Settling,
     [](SessionFixture& f) {
         f.clock.tick += 9000;  // past the time-out, without the settle passing
         f.session->Timer1Timer();
     },
     [](SessionFixture& f) {
         ASSERT_TRUE(SessionFixture::waitFor([&] { return !f.session->RestartRequested(); }));
         EXPECT_EQ(f.session->portStep(), Step::Settling) << "no reopen inside the opening";
         const int openings = f.front.openings;
         ASSERT_TRUE(f.runOpening());
         EXPECT_EQ(f.front.openings, openings);
         EXPECT_TRUE(f.session->sensors().SensorOpen());
     }},
};

INSTANTIATE_TEST_SUITE_P(Table, PortStepTest, ::testing::ValuesIn(StepCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

#include <gtest/gtest.h>

#include <QTcpServer>

#include "session_fixture.h"
#include "support/loopback.h"
#include "support/test_clock.h"

using namespace co2;
using co2::test::SessionFixture;

namespace {

// The option dialog's OK with TCP input from 127.0.0.1: it reconnects
// every time; a changed port also resets the log and shows the waiting
// screen. A relay that is not there is one box over the dialog.
struct ApplyCase {
    const char* name;
    bool relayThere;
    bool portChanged;
    bool accepted;
    int waitingScreens;
    std::vector<ProblemKind> problems;
};
void PrintTo(const ApplyCase& c, std::ostream* os)
{
    *os << c.name;
}

class ApplyOptionsTest : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(ApplyOptionsTest, OkWithTcpInputReconnects)
{
    const ApplyCase& c = GetParam();
    QTcpServer relay;
    ASSERT_TRUE(relay.listen(QHostAddress::LocalHost, 0));
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    const quint16 first = relay.serverPort();
    if (!c.relayThere)
        relay.close();
    SessionFixture f(std::vector<SimulatedDevice>{});
    f.writeSettings("[InputPort]\r\nUSBenable=0\r\nTCPhost=127.0.0.1\r\nTCPport=" + QByteArray::number(first)
                    + "\r\n[OutputPort]\r\nConnectTimeout=3000\r\n");
    f.start();
    f.problems.clear();
    const int waitingBefore = f.front.waitingScreens;

    Settings chosen = f.session->settings().settings();
    if (c.portChanged)
        chosen.InputPort.TCPport = QString::number(other.serverPort());
    std::optional<bool> accepted;
    QObject::connect(f.session.get(), &MonitorSession::optionsApplied,
                     [&](bool ok, const QString&, bool) { accepted = ok; });
    f.session->applyOptions(chosen);
    ASSERT_TRUE(SessionFixture::waitFor([&] { return accepted.has_value(); }));

    EXPECT_EQ(*accepted, c.accepted);
    EXPECT_EQ(f.front.waitingScreens - waitingBefore, c.waitingScreens);
    std::vector<ProblemKind> kinds;
    for (const SessionProblem& p : f.problems) {
        kinds.push_back(p.kind);
        EXPECT_EQ(p.concern, ProblemConcern::Options) << "its box stands over the dialog";
    }
    EXPECT_EQ(kinds, c.problems);
    if (c.relayThere)
        EXPECT_TRUE(f.session->relay().client().connected());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ApplyOptionsTest,
    ::testing::Values(ApplyCase{"nothing_changed", true, false, true, 0, {}},
                      ApplyCase{"port_changed", true, true, true, 1, {}},
                      ApplyCase{"relay_not_there", false, false, false, 0, {ProblemKind::TcpClientOpenError}}),
    [](const auto& info) { return std::string(info.param.name); });

// OK while a step waits: the settle of the start, the start's connect to a
// relay that never answers, the pause of a reopen. The step gives way
// without a problem, and OK connects where it was told.
TEST(ApplyOptionsSupersedeTest, OkDuringEachWaitingStepOpensWhatItNames)
{
    for (const MonitorSession::PortStep step :
         {MonitorSession::PortStep::Settling, MonitorSession::PortStep::OpeningInput,
          MonitorSession::PortStep::Pausing}) {
        SCOPED_TRACE(int(step));
        test::NeverAcceptingListener silent;
        ASSERT_TRUE(silent.listen());
        QTcpServer relay;
        ASSERT_TRUE(relay.listen(QHostAddress::LocalHost, 0));
        SessionFixture f(std::vector<SimulatedDevice>{});
        f.writeSettings("[InputPort]\r\nUSBenable=0\r\nTCPhost=127.0.0.1\r\nTCPport="
                        + QByteArray::number(silent.port()) + "\r\n[OutputPort]\r\nConnectTimeout=60000\r\n");
        f.session->start();
        if (step != MonitorSession::PortStep::Settling)
            ASSERT_TRUE(f.clock.fireNext());  // the scan has settled
        if (step == MonitorSession::PortStep::Pausing) {
            // An OK that is refused at once ends the start's connect; the
            // file read again then closes everything and pauses.
            f.session->settings().update([](Settings& s) { s.InputPort.TCPport = QStringLiteral("x"); });
            f.session->applyOptions(f.session->settings().settings());  // refused at once: the dialog stays
            f.session->reload();                                        // the file again: close, then pause
        }
        ASSERT_EQ(f.session->portStep(), step);

        Settings chosen = f.session->settings().settings();
        chosen.InputPort.TCPport = QString::number(relay.serverPort());
        bool accepted = false;
        QObject::connect(f.session.get(), &MonitorSession::optionsApplied,
                         [&](bool ok, const QString&, bool) { accepted = ok; });
        f.session->applyOptions(chosen);
        ASSERT_TRUE(SessionFixture::waitFor([&] { return accepted; }));
        EXPECT_TRUE(f.problems.empty()) << "the start's connect was no failure";
        EXPECT_TRUE(f.session->relay().client().connected());
        EXPECT_FALSE(f.clock.nextTimerIn() && *f.clock.nextTimerIn() <= 500) << "no settle of the start left to run";
    }
}

}  // namespace

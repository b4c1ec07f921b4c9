#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QElapsedTimer>
#include <optional>

#include "notify/desktop_notifier.h"
#include "notify/session_bus_gate.h"
#include "support/event_wait.h"
#include "support/test_session_bus.h"

using namespace co2;
using test::TestSessionBus;

// Whether the bus may be used is found out without waiting on it: a bus
// that takes the connection and never answers (a stopped daemon, a socket
// nobody reads) is "not usable" after the gate's short time-out, a live one
// usable, and one that is not there at all usable at once, as Qt then fails
// at once by itself. The blocking form for the start says the same.
TEST(SessionBusGateTest, TellsABusThatAnswersFromOneThatNeverDoes)
{
    struct Case {
        const char* name;
        std::optional<TestSessionBus::Kind> kind;  // none: a socket that is not there
        bool usable;
    };
    const Case cases[] = {
        {"stopped_daemon", TestSessionBus::Kind::StoppedDaemon, false},
        {"socket_never_read", TestSessionBus::Kind::SocketNeverRead, false},
        {"live_daemon", TestSessionBus::Kind::LiveDaemon, true},
        {"no_socket_there", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<TestSessionBus> bus;
        QString address = QStringLiteral("unix:path=/nonexistent/co2monitor-test-bus");
        if (c.kind) {
            bus.emplace(*c.kind);
            if (bus->address.isEmpty())
                GTEST_SKIP() << bus->whyNot().toStdString();
            address = bus->address;
        }

        SessionBusGate gate(address, nullptr);
        QObject context;
        std::optional<bool> told;
        gate.whenUsable(&context, [&](bool usable) { told = usable; });
        // The answer comes by the event loop, never by waiting in the call.
        if (c.kind)
            EXPECT_FALSE(told.has_value()) << "asked, not yet answered";
        ASSERT_TRUE(test::waitForEvents([&] { return told.has_value(); }, 10 * SessionBusGate::ReplyTimeoutMs));
        EXPECT_EQ(*told, c.usable);
        EXPECT_EQ(gate.usable(), c.usable);
        EXPECT_EQ(gate.whyNot().isEmpty(), c.usable) << gate.whyNot().toStdString();

        // Asked again soon after: the known answer, at once.
        std::optional<bool> again;
        gate.whenUsable(&context, [&](bool usable) { again = usable; });
        EXPECT_EQ(again, c.usable);

        QString whyNot;
        EXPECT_EQ(SessionBusGate::AnswersWithin(address, SessionBusGate::ReplyTimeoutMs, whyNot), c.usable);
    }
}

TEST(SessionBusGateTest, AddressesNameTheirSocket)
{
    struct Case {
        const char* address;
        QByteArray socket;
    };
    const Case cases[] = {
        {"unix:path=/run/user/1000/bus", "/run/user/1000/bus"},
        {"unix:abstract=/tmp/dbus-x,guid=0f", QByteArray("\0/tmp/dbus-x", 12)},
        {"unix:path=/tmp/a%20b", "/tmp/a b"},
        {"tcp:host=localhost,port=1;unix:path=/second", "/second"},
        {"tcp:host=localhost,port=1", ""},
        {"autolaunch:", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SessionBusGate::SocketOf(QString::fromLatin1(c.address)), c.socket) << c.address;
}

// A notice asked for while the bus does not answer goes nowhere and holds
// nothing up: the caller returns at once, and the notifier says it did not show.
TEST(SessionBusGateTest, ANoticeOnASilentBusEndsWithoutHoldingTheCaller)
{
    TestSessionBus bus(TestSessionBus::Kind::StoppedDaemon);
    if (bus.address.isEmpty())
        GTEST_SKIP() << bus.whyNot().toStdString();
    SessionBusGate gate(bus.address, nullptr);
    DesktopNotifier notifier(gate);
    std::optional<bool> shown;
    QObject::connect(&notifier, &DesktopNotifier::callEnded, [&](bool ok) { shown = ok; });
    notifier.send(QStringLiteral("CO2 1250 ppm"), QStringLiteral("air the room"), NoticeUrgency::Normal);
    EXPECT_FALSE(shown.has_value());
    ASSERT_TRUE(test::waitForEvents([&] { return shown.has_value(); }, 10 * SessionBusGate::ReplyTimeoutMs));
    EXPECT_FALSE(*shown);
}

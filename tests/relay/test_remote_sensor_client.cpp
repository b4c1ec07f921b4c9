#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <limits>
#include <optional>

#include "relay/relay_wire.h"
#include "relay/remote_sensor_client.h"
#include "support/loopback.h"
#include "support/scramble.h"

using namespace co2;
using co2::test::LoopbackPeer;
using co2::test::PlainFrame;

namespace {

// Begins a connect and runs the event loop until the client tells how it
// ended; false also when it never tells (a hang fails the test).
bool ConnectAndWait(RemoteSensorClient& client, const QString& host, int port, const RemoteClientOptions& options)
{
    std::optional<bool> ended;
    const QMetaObject::Connection told = QObject::connect(&client, &RemoteSensorClient::connectEnded,
                                                          [&](bool connected) { ended = connected; });
    client.ConnectRemoteSensor(host, port, options);
    QElapsedTimer elapsed;
    elapsed.start();
    while (!ended && elapsed.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QObject::disconnect(told);
    return ended.value_or(false);
}

std::string describe(const SensorFrame& f)
{
    return "F:" + QByteArray(reinterpret_cast<const char*>(f.data()), 8).toHex().toStdString();
}

// A remote sensor client connected to a stand-in relay on 127.0.0.1 that
// records what the client sends and sends what the test tells it.
class RemoteClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(relayServer.listen(QHostAddress::LocalHost, 0));
        client.SetFrameHandler([this](const SensorFrame& f) { seen.push_back(describe(f)); });
        client.SetLabelHandler([this](const QString& label) { seen.push_back("L:" + label.toStdString()); });
        ASSERT_TRUE(ConnectAndWait(client, QStringLiteral("127.0.0.1"), relayServer.serverPort(), {}));
        ASSERT_TRUE(test::waitFor([&] { return relayServer.hasPendingConnections(); }));
        relay = std::make_unique<LoopbackPeer>(relayServer.nextPendingConnection());
    }

    QTcpServer relayServer;
    RemoteSensorClient client;
    std::unique_ptr<LoopbackPeer> relay;
    std::vector<std::string> seen;
};

const QByteArray Co2Msg = relay_wire::FrameMessage(PlainFrame(ItemCo2, 800));
const QByteArray TempMsg = relay_wire::FrameMessage(PlainFrame(ItemTemperature, 4745));
const std::string Co2 = describe(PlainFrame(ItemCo2, 800));
const std::string Temp = describe(PlainFrame(ItemTemperature, 4745));

}  // namespace

TEST_F(RemoteClientTest, AsksForTheLabelOnceConnected)
{
    EXPECT_TRUE(client.connected());
    ASSERT_TRUE(relay->waitForBytes(5));
    EXPECT_EQ(relay->received, QByteArray("[[Q]]"));
}

TEST_F(RemoteClientTest, EveryMessageIsUsedHoweverTheNetworkCutsIt)
{
    struct Case {
        const char* name;
        std::vector<QByteArray> writes;  // each one chunk on the wire
        std::vector<std::string> expected;
    };
    std::vector<QByteArray> byteByByte;
    for (char c : Co2Msg + TempMsg)
        byteByByte.emplace_back(1, c);
    const Case cases[] = {
        {"one_frame", {Co2Msg}, {Co2}},
        {"byte_by_byte", byteByByte, {Co2, Temp}},
        {"two_frames_one_chunk", {Co2Msg + TempMsg}, {Co2, Temp}},
        {"label_then_frame_one_chunk", {"[[Sensor A]]" + Co2Msg}, {"L:Sensor A", Co2}},
        {"frame_then_label_one_chunk", {Co2Msg + "[[Sensor A]]"}, {Co2, "L:Sensor A"}},
        {"label_holding_close_cut_before_it", {"[[Sensor]]A]]"}, {"L:Sensor"}},
        {"nine_bytes_are_no_frame", {Co2Msg.left(9)}, {}},
        {"garbage_then_frame", {QByteArray("\x01\x02garbage\r\n", 11), Co2Msg}, {Co2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh connection per row, so no row leaves bytes for the next.
        relay.reset();
        seen.clear();
        ASSERT_TRUE(ConnectAndWait(client, QStringLiteral("127.0.0.1"), relayServer.serverPort(), {}));
        ASSERT_TRUE(test::waitFor([&] { return relayServer.hasPendingConnections(); }));
        relay = std::make_unique<LoopbackPeer>(relayServer.nextPendingConnection());
        for (const QByteArray& bytes : c.writes) {
            relay->send(bytes);
            test::settle(5);
        }
        test::waitFor([&] { return seen.size() >= c.expected.size(); }, 3000);
        test::settle(50);
        EXPECT_EQ(seen, c.expected);
    }
}

// A relay that floods: the frames are taken a slice per pass of the event
// loop, so other events (a label query to answer, a click) come in between,
// and every frame still arrives in order.
TEST_F(RemoteClientTest, FloodIsTakenASliceAtATimeWithOtherEventsBetween)
{
    constexpr int Frames = 3000;  // 30 KB, all in the kernel before the client reads
    QByteArray flood;
    for (int i = 0; i < Frames; ++i)
        flood += i % 2 ? TempMsg : Co2Msg;
    int seenWhenTimerRan = -1;
    client.SetFrameHandler([&](const SensorFrame& f) {
        if (seen.empty())
            QTimer::singleShot(0, [&] { seenWhenTimerRan = static_cast<int>(seen.size()); });
        seen.push_back(describe(f));
    });
    relay->send(flood);
    QThread::msleep(300);
    ASSERT_TRUE(test::waitFor([&] { return seen.size() == static_cast<std::size_t>(Frames); }));
    EXPECT_GT(seenWhenTimerRan, 0);
    EXPECT_LT(seenWhenTimerRan, Frames / 2);
    EXPECT_EQ(seen[Frames - 2], Co2);
    EXPECT_EQ(seen[Frames - 1], Temp);
}

TEST_F(RemoteClientTest, OverlappingSendsSendOnce)
{
    ASSERT_TRUE(relay->waitForBytes(5));
    ASSERT_TRUE(test::waitFor([&] { return !client.SendBusy(); }));
    relay->received.clear();
    // The second would reach the relay in the same chunk as the first, and
    // a chunk of two queries is not answered at all.
    client.SendToRemote("[[Q]]");
    client.SendToRemote("[[Q]]");
    ASSERT_TRUE(relay->waitForBytes(5));
    test::settle();
    EXPECT_EQ(relay->received, QByteArray("[[Q]]"));
    ASSERT_TRUE(test::waitFor([&] { return !client.SendBusy(); }));
    client.SendToRemote("[[Q]]");
    ASSERT_TRUE(relay->waitForBytes(10));
}

TEST_F(RemoteClientTest, HostileRelayCostsBoundedMemoryAndFramesGoOn)
{
    // Ten megabytes of label without "]]", then a frame.
    relay->send("[[" + QByteArray(10 * 1024 * 1024, 'A'));
    relay->send(TempMsg);
    ASSERT_TRUE(test::waitFor([&] { return !seen.empty(); }, 30000));
    EXPECT_EQ(seen, std::vector<std::string>{Temp});
    EXPECT_TRUE(client.connected());
}

TEST_F(RemoteClientTest, RelayThatClosesLeavesTheClientDown)
{
    relay->socket->disconnectFromHost();
    EXPECT_TRUE(test::waitFor([&] { return !client.connected(); }));
    client.SendToRemote("[[Q]]");  // nothing to send on: ignored
    client.DisconnectRemoteSensor();
    EXPECT_FALSE(client.SendBusy());
}

TEST(RemoteClientConnectTest, FailedConnectsReturnFalse)
{
    // A port where nothing listens: taken from a server that has closed.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    struct Case {
        const char* name;
        QString host;
        int port;
        RemoteClientOptions options;
        std::optional<ConnectFailure> failure;  // none: it depends on the machine's resolver
    };
    const Case cases[] = {
        {"nothing_listens", QStringLiteral("127.0.0.1"), closedPort, {}, ConnectFailure::Refused},
        {"port_zero", QStringLiteral("127.0.0.1"), 0, {}, ConnectFailure::Refused},
        // the reserved name never resolves; the time-out bounds a slow resolver
        {"host_does_not_resolve", QStringLiteral("no-such-host.invalid"), 5560, {3000, {}, 0}, std::nullopt},
        {"bound_address_is_no_address",
         QStringLiteral("127.0.0.1"),
         closedPort,
         {3000, QStringLiteral("not-an-ip"), 0},
         ConnectFailure::LocalAddress},
        {"port_past_the_range", QStringLiteral("127.0.0.1"), 65536, {}, ConnectFailure::NotAPort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteSensorClient client;
        EXPECT_FALSE(ConnectAndWait(client, c.host, c.port, c.options));
        EXPECT_FALSE(client.connected());
        EXPECT_EQ(client.lastHost(), c.host);
        EXPECT_EQ(client.lastPort(), c.port);
        EXPECT_NE(client.lastFailure(), ConnectFailure::None);
        if (c.failure)
            EXPECT_EQ(client.lastFailure(), *c.failure);
    }
}

// The reason the box gives for each error a socket reports on a connect.
TEST(RemoteClientConnectTest, SocketErrorsGiveTheReasonTold)
{
    struct Case {
        const char* name;
        QAbstractSocket::SocketError error;
        ConnectFailure failure;
    };
    const Case cases[] = {
        {"refused", QAbstractSocket::ConnectionRefusedError, ConnectFailure::Refused},
        {"timed_out", QAbstractSocket::SocketTimeoutError, ConnectFailure::TimedOut},
        {"name_not_found", QAbstractSocket::HostNotFoundError, ConnectFailure::HostNotFound},
        // EHOSTUNREACH and ENETUNREACH
        {"no_route", QAbstractSocket::NetworkError, ConnectFailure::NoRoute},
        {"bound_port_taken", QAbstractSocket::AddressInUseError, ConnectFailure::LocalAddress},
        {"bound_address_not_here", QAbstractSocket::SocketAddressNotAvailableError, ConnectFailure::LocalAddress},
        {"no_permission", QAbstractSocket::SocketAccessError, ConnectFailure::Other},
        {"unknown", QAbstractSocket::UnknownSocketError, ConnectFailure::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConnectFailureOf(c.error), c.failure);
    }
}

TEST(RemoteClientConnectTest, PortOutsideTheRangeConnectsNowhere)
{
    // A relay listens on a port; numbers whose low 16 bits name it must
    // neither reach it nor bind the local end there.
    QTcpServer relay;
    ASSERT_TRUE(relay.listen(QHostAddress::LocalHost, 0));
    const int port = relay.serverPort();
    struct Case {
        const char* name;
        int port;
        int boundPort;
    };
    const Case cases[] = {
        {"port_one_past_the_range", port + 65536, 0},
        {"port_negative", port - 65536, 0},
        {"port_largest_int", std::numeric_limits<int>::max(), 0},
        {"bound_port_past_the_range", port, 65536},
        {"bound_port_negative", port, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteSensorClient client;
        EXPECT_FALSE(ConnectAndWait(client, QStringLiteral("127.0.0.1"), c.port, {3000, {}, c.boundPort}));
        EXPECT_FALSE(client.connected());
        test::settle(100);
        EXPECT_FALSE(relay.hasPendingConnections());
    }
}

TEST(RemoteClientConnectTest, BindsToTheConfiguredLocalAddress)
{
    QTcpServer relay;
    ASSERT_TRUE(relay.listen(QHostAddress::LocalHost, 0));
    RemoteSensorClient client;
    ASSERT_TRUE(ConnectAndWait(client, QStringLiteral("127.0.0.1"), relay.serverPort(),
                               {3000, QStringLiteral(" 127.0.0.1 "), 0}));
    ASSERT_TRUE(test::waitFor([&] { return relay.hasPendingConnections(); }));
    QTcpSocket* accepted = relay.nextPendingConnection();
    EXPECT_EQ(accepted->peerAddress(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(accepted->peerPort(), client.localPort());
}

TEST(RemoteClientConnectTest, RelayThatNeverAcceptsTimesOut)
{
    test::NeverAcceptingListener silent;
    ASSERT_TRUE(silent.listen());

    RemoteSensorClient client;
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(ConnectAndWait(client, QStringLiteral("127.0.0.1"), silent.port(), {1000, {}, 0}));
    // Ended by the time-out, not by a refusal.
    EXPECT_GE(elapsed.elapsed(), 900);
    EXPECT_EQ(client.lastFailure(), ConnectFailure::TimedOut);
}

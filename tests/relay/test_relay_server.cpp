#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <arpa/inet.h>
#include <limits>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "relay/relay_server.h"
#include "relay/relay_wire.h"
#include "support/loopback.h"
#include "support/scramble.h"

using namespace co2;
using co2::test::LoopbackPeer;
using co2::test::PlainFrame;

namespace {

// A relay server on 127.0.0.1 with three connected clients.
class RelayServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.setLabelSource([this] { return label; });
        ASSERT_TRUE(server.StartRelayServer(0));
        for (auto& client : clients)
            ASSERT_TRUE(client.connectTo(server.serverPort()));
        ASSERT_TRUE(test::waitFor([&] { return server.clientCount() == 3; }));
    }

    bool allReceived(qsizetype n)
    {
        return test::waitFor([&] {
            return std::all_of(std::begin(clients), std::end(clients),
                               [&](const LoopbackPeer& c) { return c.received.size() >= n; });
        });
    }

    QString label;  // what the server asks at each query
    RelayServer server{QHostAddress::LocalHost};
    LoopbackPeer clients[3];
};

}  // namespace

TEST_F(RelayServerTest, EveryClientReceivesEveryFrameInOrder)
{
    QByteArray expected;
    for (unsigned i = 0; i < 50; ++i) {
        const SensorFrame f = PlainFrame(i % 2 ? ItemCo2 : ItemTemperature, 400 + i);
        server.RelayFrame(f);
        expected += relay_wire::FrameMessage(f);
    }
    ASSERT_TRUE(allReceived(expected.size()));
    for (const LoopbackPeer& c : clients)
        EXPECT_EQ(c.received, expected);
}

TEST_F(RelayServerTest, OneQueryIsAnsweredToEveryClient)
{
    struct Case {
        const char* name;
        QString label;
        QByteArray reply;
    };
    const Case cases[] = {
        {"sensor_a", QStringLiteral("Sensor A"), "[[Sensor A]]"},
        // no sensor open: the empty label, 5B 5B 5D 5D
        {"empty_label", QString(), QByteArray::fromHex("5b5b5d5d")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& client : clients)
            client.received.clear();
        label = c.label;
        clients[1].send("[[Q]]");
        ASSERT_TRUE(allReceived(c.reply.size()));
        test::settle();
        for (const LoopbackPeer& client : clients)
            EXPECT_EQ(client.received, c.reply);
    }
}

// Three clients ask at the same moment, before the server reads any of
// them: each query is answered to every client, so each gets three replies.
TEST_F(RelayServerTest, EveryQueryIsAnsweredEvenWhenTheyComeTogether)
{
    label = QStringLiteral("Sensor A");
    for (auto& client : clients)
        client.send("[[Q]]");
    const QByteArray reply = "[[Sensor A]]";
    ASSERT_TRUE(allReceived(3 * reply.size()));
    test::settle();
    for (const LoopbackPeer& client : clients)
        EXPECT_EQ(client.received, reply + reply + reply);
}

TEST_F(RelayServerTest, OnlyAnExactQueryChunkIsAnswered)
{
    label = QStringLiteral("Sensor A");
    struct Case {
        const char* name;
        QByteArray chunk;
    };
    // Peers rely on the rule: a chunk that is exactly "[[Q]]", nothing else.
    const Case cases[] = {
        {"lower_case", "[[q]]"}, {"with_crlf", "[[Q]]\r\n"}, {"two_queries_one_chunk", "[[Q]][[Q]]"},
        {"short", "[[Q]"},       {"anything_else", "hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clients[0].send(c.chunk);
        test::settle();
        EXPECT_TRUE(clients[0].received.isEmpty());
        EXPECT_TRUE(clients[2].received.isEmpty());
    }
}

TEST_F(RelayServerTest, StopDisconnectsEveryClientAndRestartListensAgain)
{
    const quint16 port = server.serverPort();
    server.StopRelayServer();
    EXPECT_FALSE(server.isActive());
    for (auto& client : clients)
        EXPECT_TRUE(client.waitForClose());
    server.RelayFrame(PlainFrame(ItemCo2, 800));  // inactive: nothing, no crash

    ASSERT_TRUE(server.StartRelayServer(port));
    LoopbackPeer again;
    ASSERT_TRUE(again.connectTo(port));
    ASSERT_TRUE(test::waitFor([&] { return server.clientCount() == 1; }));
    server.RelayFrame(PlainFrame(ItemCo2, 800));
    EXPECT_TRUE(again.waitForBytes(10));
}

TEST(RelayServerPortTest, PortInUseLeavesTheServerInactive)
{
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    RelayServer server{QHostAddress::LocalHost};
    EXPECT_FALSE(server.StartRelayServer(other.serverPort()));
    EXPECT_FALSE(server.isActive());
}

TEST(RelayServerPortTest, PortOutsideTheRangeListensNowhere)
{
    // A free port, and numbers whose low 16 bits name it: none of them may
    // open it.
    quint16 free = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        free = probe.serverPort();
    }
    struct Case {
        const char* name;
        int port;
    };
    const Case cases[] = {
        {"one_past_the_range", free + 65536},
        {"negative", free - 65536},
        {"just_past_the_top", 65536},
        {"minus_one", -1},
        {"largest_int", std::numeric_limits<int>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RelayServer server{QHostAddress::LocalHost};
        EXPECT_FALSE(server.StartRelayServer(c.port));
        EXPECT_FALSE(server.isActive());
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, free);
        EXPECT_FALSE(peer.waitForConnected(2000)) << "something listens on " << free;
    }
}

// A client that stopped reading: a plain socket with a small receive window
// that never reads, so the server's buffer for it fills quickly.
class StuckClient {
public:
    explicit StuckClient(quint16 port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int window = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~StuckClient() { ::close(fd); }
    StuckClient(const StuckClient&) = delete;
    StuckClient& operator=(const StuckClient&) = delete;

    int fd = -1;
    bool connected = false;
};

TEST(RelayServerStuckClientTest, StuckClientIsDroppedAndTheOthersGetEveryFrame)
{
    // A small send limit, so the test needs few frames to reach it.
    RelayServer server{QHostAddress::LocalHost, 4096};
    ASSERT_TRUE(server.StartRelayServer(0));
    LoopbackPeer healthy[2];
    for (auto& client : healthy)
        ASSERT_TRUE(client.connectTo(server.serverPort()));
    StuckClient stuck(server.serverPort());
    ASSERT_TRUE(stuck.connected);
    ASSERT_TRUE(test::waitFor([&] { return server.clientCount() == 3; }));

    // Frames in bursts, as a busy relay would send them, until the stuck
    // client has been dropped; bounded, so a relay that never drops it fails.
    QSignalSpy dropped(&server, &RelayServer::clientDropped);
    QByteArray expected;
    unsigned sent = 0;
    // A burst stays well under the limit: the healthy clients read between
    // bursts and never come near it.
    while (dropped.isEmpty() && sent < 200000) {
        for (int i = 0; i < 40; ++i, ++sent) {
            const SensorFrame f = PlainFrame(ItemCo2, sent & 0xFFFF);
            server.RelayFrame(f);
            expected += relay_wire::FrameMessage(f);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_EQ(dropped.count(), 1) << sent << " frames sent";
    EXPECT_EQ(server.clientCount(), 2);
    // The label reply still reaches the healthy clients, after every frame.
    server.setLabelSource([] { return QStringLiteral("Sensor A"); });
    healthy[0].send("[[Q]]");
    expected += "[[Sensor A]]";
    for (auto& client : healthy) {
        ASSERT_TRUE(client.waitForBytes(expected.size(), 30000));
        EXPECT_TRUE(client.received == expected);  // megabytes: no dump on failure
    }
}

// A client that falls behind without reaching the limit: what the kernel
// could not take, the cut-off rest of a message included, reaches it later
// and in order, and messages relayed while it catches up queue behind it
// even when the kernel has room for them again.
TEST(RelayServerStuckClientTest, ClientThatFallsBehindGetsEverythingInOrder)
{
    RelayServer server{QHostAddress::LocalHost, 8 * 1024 * 1024};
    ASSERT_TRUE(server.StartRelayServer(0));
    StuckClient slow(server.serverPort());  // reads only from the loop below
    ASSERT_TRUE(slow.connected);
    ASSERT_TRUE(test::waitFor([&] { return server.clientCount() == 1; }));
    QSignalSpy dropped(&server, &RelayServer::clientDropped);

    // Far more than both kernel buffers hold, so the kernel takes only its
    // beginning; a pattern, so that bytes out of order show.
    QByteArray expected(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < expected.size(); ++i)
        expected[i] = char(i % 251);
    server.BroadcastToClients(expected);
    QByteArray received;
    const auto readWhatCame = [&] {
        char buffer[65536];
        ssize_t got;
        while ((got = ::recv(slow.fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            received.append(buffer, got);
    };
    for (unsigned i = 0; i < 400; ++i) {
        const SensorFrame f = PlainFrame(ItemCo2, i);
        server.RelayFrame(f);
        expected += relay_wire::FrameMessage(f);
        if (i % 20 == 19) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            readWhatCame();
        }
    }
    ASSERT_TRUE(test::waitFor(
        [&] {
            readWhatCame();
            return received.size() >= expected.size();
        },
        30000))
        << received.size() << " of " << expected.size() << " bytes";
    EXPECT_TRUE(dropped.isEmpty());
    EXPECT_EQ(server.clientCount(), 1);
    EXPECT_TRUE(received == expected);  // a megabyte: no dump on failure
}

// A client that goes away, however it goes, is closed and forgotten without
// counting as dropped, and the others go on receiving every frame.
TEST(RelayServerDepartureTest, AClientThatGoesAwayIsClosedAndTheOthersGoOn)
{
    enum class Leave { Closes, Resets, ResetsWithABacklog };
    struct Case {
        const char* name;
        Leave leave;
    };
    const Case cases[] = {
        {"closes", Leave::Closes},
        {"resets", Leave::Resets},
        // The rest of a large message waits with the server when it goes.
        {"resets_with_a_backlog", Leave::ResetsWithABacklog},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RelayServer server{QHostAddress::LocalHost, 8 * 1024 * 1024};
        ASSERT_TRUE(server.StartRelayServer(0));
        LoopbackPeer healthy;
        ASSERT_TRUE(healthy.connectTo(server.serverPort()));
        auto leaving = std::make_unique<StuckClient>(server.serverPort());
        ASSERT_TRUE(leaving->connected);
        ASSERT_TRUE(test::waitFor([&] { return server.clientCount() == 2; }));
        QSignalSpy dropped(&server, &RelayServer::clientDropped);

        QByteArray expected;
        if (c.leave == Leave::ResetsWithABacklog) {
            expected = QByteArray(1 << 20, 'x');
            server.BroadcastToClients(expected);
        }
        if (c.leave != Leave::Closes) {
            const linger now{1, 0};
            ::setsockopt(leaving->fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        }
        leaving.reset();
        for (unsigned i = 0; i < 20; ++i) {
            const SensorFrame f = PlainFrame(ItemCo2, i);
            server.RelayFrame(f);
            expected += relay_wire::FrameMessage(f);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        EXPECT_TRUE(test::waitFor([&] { return server.clientCount() == 1; }));
        ASSERT_TRUE(healthy.waitForBytes(expected.size(), 30000));
        EXPECT_TRUE(healthy.received == expected);  // a megabyte: no dump on failure
        EXPECT_TRUE(dropped.isEmpty());
    }
}

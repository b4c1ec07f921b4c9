#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>

#include "relay/relay_wire.h"
#include "session/network_relay.h"
#include "settings/form_option.h"
#include "support/loopback.h"
#include "support/program_fixture.h"
#include "support/scramble.h"

using namespace co2;
using co2::test::LoopbackPeer;
using co2::test::PlainFrame;
using co2::test::ProgramFixture;

namespace {

int boxesWithText(const test::TestMessageBoxes& boxes, const QString& text)
{
    return int(
        std::count_if(boxes.shown.begin(), boxes.shown.end(), [&](const auto& shown) { return shown.text == text; }));
}

// Runs the data time-out once the clock has moved past it; the idle pass
// then reopens input and output.
void expireDataTimeout(ProgramFixture& f)
{
    f.clock.advance(9000);
    f.program->session().Timer1Timer();
}

// The data time-out, and the reopening it asks for run out on the clock.
void reopenAfterDataTimeout(ProgramFixture& f)
{
    expireDataTimeout(f);
    ASSERT_TRUE(test::waitFor([&] { return !f.program->session().RestartRequested(); }));
    ASSERT_TRUE(f.runOpening());
}

QString deviceLabel(ProgramFixture& f)
{
    return f.main().formOption().LabelDevName->text();
}

const QByteArray OutputOn = "[OutputPort]\r\nTCPenable=1\r\nTCPport=0\r\n";

}  // namespace

TEST(ProgramRelayTest, RelaysWhatTheFrameProcessorAccepts)
{
    ProgramFixture f;
    // Sensor 1 is corrected: 2 x value - 100.
    f.writeSettings(OutputOn + "[LinearCorrection]\r\nSensor1=2,-100\r\n");
    f.start();
    ASSERT_TRUE(f.boxes.shown.empty());
    NetworkRelay& relay = f.program->session().relay();
    ASSERT_TRUE(relay.server().isActive());
    EXPECT_EQ(relay.server().RelayLabel(), deviceLabel(f));
    EXPECT_FALSE(relay.server().RelayLabel().isEmpty());
    LoopbackPeer client;
    ASSERT_TRUE(client.connectTo(relay.server().serverPort()));
    ASSERT_TRUE(test::waitFor([&] { return relay.server().clientCount() == 1; }));

    struct Case {
        const char* name;
        SensorFrame fromSensor;
        QByteArray relayed;
    };
    SensorFrame badChecksum = PlainFrame(ItemCo2, 800);
    badChecksum[3] = 0;
    SensorFrame badTerminator = PlainFrame(ItemTemperature, 4745);
    badTerminator[7] = 1;
    const Case cases[] = {
        {"temperature_as_it_came", PlainFrame(ItemTemperature, 4745), "42 12 89 dd 0d 00 00 00 0d 0a"},
        // the corrected value 1500 = 05 DC with its checksum recomputed
        {"corrected_co2_from_scrambled", test::Scramble(PlainFrame(ItemCo2, 800)), "50 05 dc 31 0d 00 00 00 0d 0a"},
        {"unknown_item_is_relayed", PlainFrame('n', 0x1234), "6e 12 34 b4 0d 00 00 00 0d 0a"},
        {"co2_with_bad_checksum_unchanged", badChecksum, "50 03 20 00 0d 00 00 00 0d 0a"},
        {"invalid_frame_is_not_relayed", badTerminator, ""},
    };
    QByteArray expected;
    for (const Case& c : cases) {
        f.sendFrame(c.fromSensor);
        expected += QByteArray::fromHex(c.relayed);
    }
    ASSERT_TRUE(client.waitForBytes(expected.size()));
    test::settle();
    EXPECT_EQ(client.received, expected);
}

TEST(ProgramRelayTest, PortInUseShowsTheServerBoxOnce)
{
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    ProgramFixture f;
    f.writeSettings("[OutputPort]\r\nTCPenable=1\r\nTCPport=" + QByteArray::number(other.serverPort()) + "\r\n");
    f.start();
    EXPECT_FALSE(f.program->session().relay().server().isActive());
    EXPECT_EQ(f.boxes.shown.size(), 1u);
    EXPECT_EQ(boxesWithText(f.boxes, QStringLiteral("TCP server open error")), 1);
}

TEST(ProgramRelayTest, PortOutsideTheRangeShowsItsOpenErrorBox)
{
    // Stored numbers whose low 16 bits name a usable port: a free one for
    // the relay server, a listening one for the remote input. Both must fail
    // like any port that cannot be opened.
    quint16 free = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        free = probe.serverPort();
    }
    QTcpServer relay;
    ASSERT_TRUE(relay.listen(QHostAddress::LocalHost, 0));
    struct Case {
        const char* name;
        std::vector<SimulatedDevice> devices;
        QByteArray ini;
        QString box;
    };
    const Case cases[] = {
        {"relay_server",
         {SimulatedDevice{}},
         "[OutputPort]\r\nTCPenable=1\r\nTCPport=" + QByteArray::number(free + 65536) + "\r\n",
         QStringLiteral("TCP server open error")},
        {"remote_input",
         {},
         "[InputPort]\r\nUSBenable=0\r\nTCPhost=127.0.0.1\r\nTCPport=" + QByteArray::number(relay.serverPort() + 65536)
             + "\r\n",
         QStringLiteral("TCP client open error\r\n127.0.0.1 : \"%1\" \u2013 not a port number")
             .arg(relay.serverPort() + 65536)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f{c.devices};
        f.writeSettings(c.ini);
        f.start();
        EXPECT_FALSE(f.program->session().relay().server().isActive());
        EXPECT_FALSE(f.program->session().relay().client().connected());
        EXPECT_EQ(f.boxes.shown.size(), 1u);
        EXPECT_EQ(boxesWithText(f.boxes, c.box), 1);
        test::settle(100);
        EXPECT_FALSE(relay.hasPendingConnections());
    }
}

// Port texts from a settings file that name no port: each is told with the
// open error box of its side, like a port that cannot be opened, and a bad
// input port leaves the relay output running.
TEST(ProgramRelayTest, PortTextsThatAreNoNumberShowTheirOpenErrorBox)
{
    const struct {
        const char* name;
        QString text;
    } texts[] = {
        {"letters", QStringLiteral("abc")},
        {"decimal_fraction", QStringLiteral("17563.0")},
        {"empty", QString()},
        {"hexadecimal", QStringLiteral("0x4487")},
        {"full_width_digits", QStringLiteral("\uFF11\uFF17\uFF15\uFF16\uFF13")},
        {"comment_after_the_number", QStringLiteral("17610 ; the relay")},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.name);
        {
            ProgramFixture f;
            f.writeSettings("[OutputPort]\r\nTCPenable=1\r\nTCPport=" + t.text.toUtf8() + "\r\n");
            f.start();
            EXPECT_FALSE(f.program->session().relay().server().isActive());
            EXPECT_EQ(f.boxes.shown.size(), 1u);
            EXPECT_EQ(boxesWithText(f.boxes, QStringLiteral("TCP server open error")), 1);
        }
        {
            ProgramFixture f{{}};
            f.writeSettings("[InputPort]\r\nUSBenable=0\r\nTCPhost=127.0.0.1\r\nTCPport=" + t.text.toUtf8() + "\r\n"
                            + OutputOn);
            f.start();
            EXPECT_EQ(f.boxes.shown.size(), 1u);
            EXPECT_EQ(boxesWithText(f.boxes, QStringLiteral("TCP client open error\r\n127.0.0.1 : \"%1\" \u2013 "
                                                            "not a port number")
                                                 .arg(t.text)),
                      1);
            EXPECT_TRUE(f.program->session().relay().server().isActive()) << "the relay output starts all the same";
        }
    }
}

TEST(ProgramRelayTest, RestartingTheInputDisconnectsTheClients)
{
    ProgramFixture f;
    f.writeSettings(OutputOn);
    f.start();
    LoopbackPeer client;
    ASSERT_TRUE(client.connectTo(f.program->session().relay().server().serverPort()));
    ASSERT_TRUE(test::waitFor([&] { return f.program->session().relay().server().clientCount() == 1; }));
    reopenAfterDataTimeout(f);
    EXPECT_TRUE(client.waitForClose());
    ASSERT_TRUE(test::waitFor([&] { return f.program->session().relay().server().isActive(); }));
    EXPECT_EQ(f.program->session().relay().server().clientCount(), 0);
}

// The program with TCP input from a stand-in relay on 127.0.0.1.
class RemoteInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(relayServer.listen(QHostAddress::LocalHost, 0));
        f.writeSettings("[InputPort]\r\nUSBenable=0\r\nTCPhost=127.0.0.1\r\nTCPport="
                        + QByteArray::number(relayServer.serverPort()) + "\r\n");
        f.start();
        acceptRelayConnection();
    }

    void acceptRelayConnection()
    {
        ASSERT_TRUE(test::waitFor([&] { return relayServer.hasPendingConnections(); }));
        relay = std::make_unique<LoopbackPeer>(relayServer.nextPendingConnection());
    }

    // Sends and waits until the client has sent back what it will.
    void relaySends(const QByteArray& bytes)
    {
        relay->send(bytes);
        test::settle(150);
    }

    ProgramFixture f{{}};  // no USB sensor at all
    QTcpServer relayServer;
    std::unique_ptr<LoopbackPeer> relay;
};

TEST_F(RemoteInputTest, AsksForTheLabelUntilOneArrives)
{
    EXPECT_TRUE(f.boxes.shown.empty());
    EXPECT_EQ(f.main().windowTitle(),
              QStringLiteral("CO2 monitor Ver1.00 (127.0.0.1 : %1)").arg(relayServer.serverPort()));
    ASSERT_TRUE(relay->waitForBytes(5));
    EXPECT_EQ(relay->received, "[[Q]]");

    const QByteArray temperature = relay_wire::FrameMessage(PlainFrame(ItemTemperature, 4745));
    relaySends(temperature);  // label still empty: ask again
    ASSERT_TRUE(relay->waitForBytes(10));
    EXPECT_EQ(relay->received, "[[Q]][[Q]]");
    relaySends("[[]]" + temperature);  // an empty label: ask again
    ASSERT_TRUE(relay->waitForBytes(15));
    EXPECT_EQ(relay->received, "[[Q]][[Q]][[Q]]");
    relaySends("[[Sensor A]]" + temperature);
    ASSERT_TRUE(test::waitFor([&] { return deviceLabel(f) == QStringLiteral("Sensor A"); }));
    EXPECT_EQ(f.program->session().relay().server().RelayLabel(), QStringLiteral("Sensor A"));
    relaySends(temperature);  // a label is known: no more queries
    EXPECT_EQ(relay->received, "[[Q]][[Q]][[Q]]");
    EXPECT_EQ(f.program->session().reading().TempText, "23.4");
}

TEST_F(RemoteInputTest, RemoteFramesAreShownAndTheDataTimeOutReconnects)
{
    QSignalSpy drawn(&f.main(), &TFormMain::readingDrawn);
    relaySends(relay_wire::FrameMessage(PlainFrame(ItemCo2, 1234)));
    ASSERT_TRUE(test::waitFor([&] { return drawn.count() > 0; }));
    EXPECT_EQ(f.program->session().reading().Co2Text, "1234");

    // The relay goes away; the data time-out connects again.
    relay->socket->disconnectFromHost();
    ASSERT_TRUE(test::waitFor([&] { return !f.program->session().relay().client().connected(); }));
    reopenAfterDataTimeout(f);
    acceptRelayConnection();
    ASSERT_TRUE(relay->waitForBytes(5));
    EXPECT_EQ(relay->received, "[[Q]]");
}

// A relay that sends a backlog at once (TCP delivers one after a stall):
// tens of thousands of bytes in one read, all relayed before the event loop
// runs again. A client that reads gets every frame of it, in order.
TEST(ProgramRemoteInputTest, ABurstFromTheInputReachesAReadingClientWhole)
{
    QTcpServer upstream;
    ASSERT_TRUE(upstream.listen(QHostAddress::LocalHost, 0));
    ProgramFixture f{{}};
    f.writeSettings("[InputPort]\r\nUSBenable=0\r\nTCPhost=127.0.0.1\r\nTCPport="
                    + QByteArray::number(upstream.serverPort()) + "\r\n" + OutputOn);
    f.start();
    ASSERT_TRUE(f.program->session().relay().server().isActive());
    ASSERT_TRUE(test::waitFor([&] { return upstream.hasPendingConnections(); }));
    LoopbackPeer relay(upstream.nextPendingConnection());
    LoopbackPeer reader;
    ASSERT_TRUE(reader.connectTo(f.program->session().relay().server().serverPort()));
    ASSERT_TRUE(test::waitFor([&] { return f.program->session().relay().server().clientCount() == 1; }));
    QSignalSpy dropped(&f.program->session().relay().server(), &RelayServer::clientDropped);

    // 10 000 frames of an item the program only relays, numbered.
    QByteArray burst;
    for (int i = 0; i < 10000; ++i)
        burst += relay_wire::FrameMessage(PlainFrame(0x41, i));
    relay.send(burst);
    ASSERT_TRUE(reader.waitForBytes(burst.size(), 30000)) << reader.received.size() << " bytes received";
    EXPECT_TRUE(reader.received == burst);  // 100 kB: no dump on failure
    EXPECT_TRUE(dropped.isEmpty());
    EXPECT_EQ(f.program->session().relay().server().clientCount(), 1);
}

TEST(ProgramRemoteInputTest, NothingListeningShowsTheClientBoxOnce)
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    ProgramFixture f{{}};
    f.writeSettings("[InputPort]\r\nUSBenable=0\r\nTCPhost=127.0.0.1\r\nTCPport=" + QByteArray::number(closedPort)
                    + "\r\n");
    f.start();
    EXPECT_EQ(f.boxes.shown.size(), 1u);
    // A real refusal from the loopback interface, told on the second line.
    EXPECT_EQ(boxesWithText(
                  f.boxes,
                  QStringLiteral("TCP client open error\r\n127.0.0.1 : %1 \u2013 connection refused").arg(closedPort)),
              1);
    EXPECT_EQ(f.main().windowTitle(), QStringLiteral("CO2 monitor Ver1.00"));
}

TEST(ProgramRemoteInputTest, OneProgramShowsAnothersReadingsAndLabel)
{
    ProgramFixture sender;
    sender.writeSettings(OutputOn);
    sender.start();
    ProgramFixture receiver{{}};
    receiver.writeSettings("[InputPort]\r\nUSBenable=0\r\nTCPhost=127.0.0.1\r\nTCPport="
                           + QByteArray::number(sender.program->session().relay().server().serverPort()) + "\r\n");
    receiver.start();
    ASSERT_TRUE(receiver.boxes.shown.empty());

    sender.sendFrame(PlainFrame(ItemTemperature, 4745));
    sender.sendFrame(test::Scramble(PlainFrame(ItemCo2, 1234)));
    ASSERT_TRUE(test::waitFor([&] { return receiver.program->session().reading().Co2Text == "1234"; }));
    EXPECT_EQ(receiver.program->session().reading().TempText, "23.4");
    ASSERT_TRUE(test::waitFor([&] { return !deviceLabel(receiver).isEmpty(); }));
    EXPECT_EQ(deviceLabel(receiver), deviceLabel(sender));
}

// The model with humidity behind a relay: the relayed humidity items give
// the receiving program the humidity, in its display and its log, and the
// label with the release.
TEST(ProgramRemoteInputTest, OneProgramShowsAnothersHumidity)
{
    SimulatedDevice humid;
    humid.versionNumber = HumidityModelRelease;
    ProgramFixture sender({humid});
    sender.writeSettings(OutputOn);
    sender.start();
    ProgramFixture receiver{{}};
    receiver.writeSettings("[InputPort]\r\nUSBenable=0\r\nTCPhost=127.0.0.1\r\nTCPport="
                           + QByteArray::number(sender.program->session().relay().server().serverPort()) + "\r\n");
    receiver.start();
    ASSERT_TRUE(receiver.boxes.shown.empty());

    sender.sendFrame(PlainFrame(ItemHumidity, 4520));
    sender.sendFrame(PlainFrame(ItemTemperature, 4745));
    sender.sendFrame(PlainFrame(ItemCo2, 1234));
    ASSERT_TRUE(test::waitFor([&] { return receiver.program->session().reading().Co2Text == "1234"; }));
    EXPECT_EQ(receiver.program->session().reading().HumidityText, "45.2");
    EXPECT_TRUE(receiver.program->session().log().text().contains(", 1234, 23.4, 45.2\r\n"))
        << receiver.program->session().log().text().toStdString();
    ASSERT_NE(receiver.main().humidityItem(), nullptr);
    ASSERT_TRUE(test::waitFor([&] { return !deviceLabel(receiver).isEmpty(); }));
    EXPECT_TRUE(deviceLabel(receiver).endsWith(" (release 2.00)")) << deviceLabel(receiver).toStdString();
}

TEST(ProgramRemoteInputTest, DataTimeOutDuringASlowConnectDoesNotReopenInside)
{
    // A relay that never accepts: the connect waits for its time-out, with
    // the event loop running, so the data time-out can come in between.
    test::NeverAcceptingListener silent;
    ASSERT_TRUE(silent.listen());

    ProgramFixture f{{}};
    f.writeSettings("[InputPort]\r\nUSBenable=0\r\nTCPhost=127.0.0.1\r\nTCPport=" + QByteArray::number(silent.port())
                    + "\r\n[OutputPort]\r\nConnectTimeout=2500\r\n");
    QTimer::singleShot(1500, [&] { expireDataTimeout(f); });
    f.start();
    // One opening, one failed connect, one box; no reopening nested inside.
    EXPECT_EQ(f.boxes.shown.size(), 1u);
    EXPECT_EQ(
        boxesWithText(f.boxes,
                      QStringLiteral("TCP client open error\r\n127.0.0.1 : %1 \u2013 timed out").arg(silent.port())),
        1);
}

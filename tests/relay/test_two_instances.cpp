#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include "loopback.h"
#include "relay/relay_stream_parser.h"
#include "relay/relay_wire.h"

using namespace co2;

namespace {

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// One run of the built program, headless, with its own settings file.
class Instance {
public:
    Instance(const QString& iniPath, const QByteArray& ini, QStringList arguments)
    {
        QFile file(iniPath);
        if (file.open(QIODevice::WriteOnly))
            file.write(ini);
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(CO2MONITOR_EXECUTABLE),
                      arguments << QStringLiteral("--relay-listen=127.0.0.1") << iniPath);
    }
    ~Instance()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // SIGTERM runs the orderly shutdown; true when it ended by itself.
    bool stop()
    {
        process.terminate();
        return process.waitForFinished(15000) && process.exitStatus() == QProcess::NormalExit
               && process.exitCode() == 0;
    }

    QProcess process;
};

// A client of an instance's relay: keeps the frames and the last label, and
// asks for the label every half second until a non-empty one has come.
class Listener {
public:
    bool connectTo(quint16 port)
    {
        QObject::connect(peer.socket, &QTcpSocket::readyRead, [this] {
            for (const RelayMessage& m : parser.feed(std::exchange(peer.received, {}))) {
                if (m.kind == RelayMessage::Kind::Label)
                    label = QString::fromUtf8(m.label);
                else
                    frames.push_back(m.frame);
            }
        });
        // The instance needs a moment to start listening.
        const bool up = test::waitFor(
            [&] {
                if (peer.socket->state() == QAbstractSocket::UnconnectedState)
                    peer.socket->connectToHost(QHostAddress::LocalHost, port);
                test::settle(100);
                return peer.socket->state() == QAbstractSocket::ConnectedState;
            },
            20000);
        QObject::connect(&asker, &QTimer::timeout, [this] {
            if (label.isEmpty())
                peer.send(relay_wire::LabelQuery());
        });
        asker.start(500);
        return up;
    }
    int co2Frames() const
    {
        return int(std::count_if(frames.begin(), frames.end(), [](const SensorFrame& f) { return f[0] == ItemCo2; }));
    }

    test::LoopbackPeer peer{new QTcpSocket};
    RelayStreamParser parser;
    QTimer asker;
    std::vector<SensorFrame> frames;
    QString label;
};

}  // namespace

TEST(TwoInstancesTest, TheSecondShowsTheFirstsReadingsAndLabel)
{
    QTemporaryDir dir;
    const quint16 firstPort = freeLoopbackPort();
    const quint16 secondPort = freeLoopbackPort();
    ASSERT_NE(firstPort, 0);
    ASSERT_NE(secondPort, 0);
    // The first reads the simulated sensor and relays it; the second takes
    // its input from the first and relays what it shows.
    Instance first(dir.filePath("first.ini"),
                   "[InputPort]\r\nUSBenable=1\r\nUSBnum=1\r\n[OutputPort]\r\nTCPenable=1\r\nTCPport="
                       + QByteArray::number(firstPort) + "\r\n",
                   {QStringLiteral("--simulate")});
    Listener atFirst;
    ASSERT_TRUE(atFirst.connectTo(firstPort));
    // A simulated sensor that is never opened keeps real devices out of it.
    QFile noSensor(dir.filePath("no-sensor.txt"));
    ASSERT_TRUE(noSensor.open(QIODevice::WriteOnly));
    noSensor.close();
    Instance second(dir.filePath("second.ini"),
                    "[InputPort]\r\nUSBenable=0\r\nTCPhost=127.0.0.1\r\nTCPport=" + QByteArray::number(firstPort)
                        + "\r\n[OutputPort]\r\nTCPenable=1\r\nTCPport=" + QByteArray::number(secondPort) + "\r\n",
                    {QStringLiteral("--simulate=") + dir.filePath("no-sensor.txt")});
    Listener atSecond;
    ASSERT_TRUE(atSecond.connectTo(secondPort));

    ASSERT_TRUE(test::waitFor([&] { return atSecond.co2Frames() >= 2 && !atSecond.label.isEmpty(); }, 30000))
        << atSecond.frames.size() << " frames, label " << atSecond.label.toStdString();
    ASSERT_TRUE(test::waitFor([&] { return !atFirst.label.isEmpty(); }));
    EXPECT_EQ(atSecond.label, atFirst.label);
    // Every frame the second passed on came from the first, in its order.
    auto from = atFirst.frames.begin();
    for (const SensorFrame& f : atSecond.frames) {
        from = std::find(from, atFirst.frames.end(), f);
        ASSERT_NE(from, atFirst.frames.end());
    }

    EXPECT_TRUE(second.stop());
    EXPECT_TRUE(first.stop());
}

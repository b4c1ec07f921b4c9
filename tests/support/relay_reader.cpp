/*
 * Turns the byte stream of a relay connection into frames and a label that tests can poll. Bytes
 * gathered in the peer go through the parser on each readyRead, while a timer may keep sending
 * label queries over the same socket.
 */
#include "support/relay_reader.h"

#include <algorithm>
#include <utility>

#include "relay/relay_wire.h"

namespace co2::test {

RelayReader::RelayReader() : peer(new QTcpSocket)
{
    QObject::connect(peer.socket, &QTcpSocket::readyRead, [this] {
        // Taking the buffer and leaving it empty keeps the same bytes from being parsed twice.
        for (const RelayMessage& m : m_parser.feed(std::exchange(peer.received, {}))) {
            if (m.kind == RelayMessage::Kind::Label)
                label = QString::fromUtf8(m.label);
            else
                frames.push_back(m.frame);
        }
    });
    // The timer keeps running once a label is there; only the sending stops.
    QObject::connect(&m_asker, &QTimer::timeout, [this] {
        if (label.isEmpty())
            peer.send(relay_wire::LabelQuery());
    });
}

bool RelayReader::connectTo(quint16 port, int boundMs)
{
    return waitFor(
        [&] {
            // An attempt still under way is left alone; only a failed or aborted one is started
            // again.
            if (peer.socket->state() == QAbstractSocket::UnconnectedState)
                peer.socket->connectToHost(QHostAddress::LocalHost, port);
            settle(100);
            // A port of the ephemeral range that nothing listens on yet can be
            // given to this very socket: it then stands connected to itself.
            if (peer.socket->state() == QAbstractSocket::ConnectedState && peer.socket->localPort() == port) {
                peer.socket->abort();
                return false;
            }
            return peer.socket->state() == QAbstractSocket::ConnectedState;
        },
        boundMs);
}

void RelayReader::askForLabel()
{
    m_asker.start(500);
}

int RelayReader::co2Frames() const
{
    return int(std::count_if(frames.begin(), frames.end(), [](const SensorFrame& f) { return f[0] == ItemCo2; }));
}

int Co2FramesFrom(quint16 port, int wanted)
{
    RelayReader reader;
    // A failed connect is not reported here: it shows as a count of 0.
    reader.connectTo(port);
    waitFor([&] { return reader.co2Frames() >= wanted; }, 20000);
    return reader.co2Frames();
}

}  // namespace co2::test

#include "relay/relay_server.h"

#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "relay/relay_wire.h"
#include "relay/tcp_port.h"

namespace co2 {

namespace {

// What is read from a client at a time; only "[[Q]]" means anything.
inline constexpr qint64 ClientReadBufferBytes = 4096;
// Connections the kernel completes before the event loop takes them. Qt's
// default of 50 makes the 51st of a burst of clients (all monitors starting
// after a power cut) wait a second for its retry; the kernel caps this at
// net.core.somaxconn.
inline constexpr int ListenBacklog = 1024;
inline constexpr int KernelSendBufferBytes = 64 * 1024;

}  // namespace

RelayServer::RelayServer(QHostAddress listenAddress, qint64 sendLimit, QObject* parent)
    : QObject(parent), m_listenAddress(std::move(listenAddress)), m_sendLimit(sendLimit)
{
    m_server.setListenBacklogSize(ListenBacklog);
    connect(&m_server, &QTcpServer::newConnection, this, &RelayServer::acceptConnections);
}

RelayServer::~RelayServer()
{
    StopRelayServer();
}

bool RelayServer::StartRelayServer(int port)
{
    if (isActive())
        StopRelayServer();
    // Every start begins from scratch: clients of an earlier run are gone.
    if (!IsTcpPortNumber(port))
        return false;
    if (!m_server.listen(m_listenAddress, static_cast<quint16>(port))) {
        m_server.close();
        return false;
    }
    return true;
}

void RelayServer::StopRelayServer()
{
    m_replyPending = false;
    const std::vector<QTcpSocket*> connections = std::exchange(m_connections, {});
    for (auto it = connections.rbegin(); it != connections.rend(); ++it) {
        QTcpSocket* connection = *it;
        connection->disconnect(this);
        // Closing without waiting: a client that stopped reading cannot hold
        // the stop up.
        connection->abort();
        connection->deleteLater();
    }
    m_server.close();
}

void RelayServer::acceptConnections()
{
    while (QTcpSocket* connection = m_server.nextPendingConnection()) {
        connection->setParent(this);
        connection->setReadBufferSize(ClientReadBufferBytes);
        // A fixed kernel buffer: left to itself the kernel grows it to
        // megabytes for a client that stopped reading, before our own limit
        // is ever reached. Frames are a few bytes a second; this is plenty.
        connection->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, KernelSendBufferBytes);
        m_connections.push_back(connection);
        connect(connection, &QTcpSocket::readyRead, this, [this, connection] { IdTCPServer1Execute(connection); });
        connect(connection, &QTcpSocket::disconnected, this, [this, connection] { removeConnection(connection); });
        connect(connection, &QTcpSocket::errorOccurred, this, [this, connection] { removeConnection(connection); });
    }
}

void RelayServer::removeConnection(QTcpSocket* connection)
{
    const auto it = std::find(m_connections.begin(), m_connections.end(), connection);
    if (it == m_connections.end())
        return;
    m_connections.erase(it);
    connection->disconnect(this);
    connection->abort();
    connection->deleteLater();
}

void RelayServer::RelayFrame(const SensorFrame& plain)
{
    BroadcastToClients(relay_wire::FrameMessage(plain));
}

void RelayServer::BroadcastToClients(const QByteArray& bytes)
{
    if (!isActive() || bytes.isEmpty())
        return;
    std::vector<QTcpSocket*> laggards;
    for (QTcpSocket* connection : m_connections) {
        if (connection->bytesToWrite() + bytes.size() > m_sendLimit) {
            laggards.push_back(connection);
            continue;
        }
        connection->write(bytes);
    }
    for (QTcpSocket* connection : laggards) {
        removeConnection(connection);
        emit clientDropped();
    }
}

void RelayServer::IdTCPServer1Execute(QTcpSocket* connection)
{
    // Peers send the query as one write and rely on it arriving as one chunk;
    // anything else, two queries in one chunk included, gets no reply.
    const QByteArray chunk = connection->readAll();
    if (chunk != relay_wire::LabelQuery() || m_replyPending)
        return;
    // The reply goes to every client. Queries that arrive before it has gone
    // out share it, so a client flooding queries costs one reply per pass of
    // the event loop, not one per query.
    m_replyPending = true;
    QTimer::singleShot(0, this, &RelayServer::sendLabelReply);
}

void RelayServer::sendLabelReply()
{
    if (!m_replyPending)
        return;
    m_replyPending = false;
    BroadcastToClients(relay_wire::LabelReply(m_relayLabel));
}

}  // namespace co2

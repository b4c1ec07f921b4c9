#include "relay/relay_server.h"

#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <sys/socket.h>
#include <sys/types.h>
#include <utility>

#include "core/tcp_port.h"
#include "relay/listening_socket.h"
#include "relay/relay_wire.h"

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
    m_listener.setBacklog(ListenBacklog);
    connect(&m_listener, &ListeningSocket::connected, this, &RelayServer::acceptConnection);
    connect(&m_listener, &ListeningSocket::stalled, this, &RelayServer::acceptStalled);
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
    if (!m_listener.listen(m_listenAddress, static_cast<quint16>(port)))
        return false;
    return true;
}

void RelayServer::StopRelayServer()
{
    m_replyPending = false;
    const std::vector<Client> clients = std::exchange(m_clients, {});
    for (auto it = clients.rbegin(); it != clients.rend(); ++it) {
        QTcpSocket* connection = it->connection;
        if (!connection)
            continue;
        connection->disconnect(this);
        // Closing without waiting: a client that stopped reading cannot hold
        // the stop up.
        connection->abort();
        connection->deleteLater();
    }
    m_listener.close();
}

void RelayServer::acceptConnection(QTcpSocket* connection)
{
    connection->setParent(this);
    if (int(m_clients.size()) >= m_maxClients) {
        connection->abort();
        connection->deleteLater();
        emit clientRefused();
        return;
    }
    connection->setReadBufferSize(ClientReadBufferBytes);
    // A fixed kernel buffer: left to itself the kernel grows it to
    // megabytes for a client that stopped reading, before our own limit
    // is ever reached. Frames are a few bytes a second; this is plenty.
    connection->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, KernelSendBufferBytes);
    m_clients.push_back({connection, int(connection->socketDescriptor()), false});
    connect(connection, &QTcpSocket::readyRead, this, [this, connection] { IdTCPServer1Execute(connection); });
    connect(connection, &QTcpSocket::disconnected, this, [this, connection] { removeConnection(connection); });
    connect(connection, &QTcpSocket::errorOccurred, this, [this, connection] { removeConnection(connection); });
}

void RelayServer::removeConnection(QTcpSocket* connection)
{
    const auto it = std::find_if(m_clients.begin(), m_clients.end(),
                                 [connection](const Client& client) { return client.connection == connection; });
    if (it == m_clients.end())
        return;
    if (m_broadcasting)
        it->connection = nullptr;
    else
        m_clients.erase(it);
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
    // The frames of one read from a remote input are relayed before the
    // event loop runs again, so each message is handed to the kernel at once:
    // only what the kernel could not take counts against the limit, and a
    // client that reads keeps up with a burst of any size. Every client with
    // nothing waiting with us gets it straight from the kernel, all in one
    // batch; a write through the socket would have Qt watch the descriptor
    // for room and stop watching it again for every client and every frame.
    m_descriptors.clear();
    for (const Client& client : m_clients) {
        if (!client.queued)
            m_descriptors.push_back(client.descriptor);
    }
    m_taken.resize(m_descriptors.size());
    m_sender.send(bytes.constData(), std::size_t(bytes.size()), m_descriptors, m_taken);

    // A failed write removes its client on the spot; during the walk that
    // only empties its entry, so the walk stays valid, and deleteLater keeps
    // the socket alive until it ends.
    m_broadcasting = true;
    std::vector<QTcpSocket*> laggards;
    std::size_t direct = 0;
    for (Client& client : m_clients) {
        const ssize_t taken = client.queued ? 0 : m_taken[direct++];
        if (!client.connection)
            continue;
        if (!client.queued) {
            if (taken == bytes.size())
                continue;
            queueRest(*client.connection, bytes, taken);
        } else if (client.connection->state() == QAbstractSocket::ConnectedState) {
            sendToClient(*client.connection, bytes);
        }
        QTcpSocket* connection = client.connection;
        if (!connection || connection->state() != QAbstractSocket::ConnectedState)
            continue;
        client.queued = connection->bytesToWrite() > 0;
        if (connection->bytesToWrite() > m_sendLimit) {
            // Over the limit in our own buffer: the kernel may have made room
            // since this client's last write, so it is given what it takes
            // before the client counts as stuck.
            connection->flush();
            if (connection->state() == QAbstractSocket::ConnectedState && connection->bytesToWrite() > m_sendLimit)
                laggards.push_back(connection);
        }
    }
    m_broadcasting = false;
    std::erase_if(m_clients, [](const Client& client) { return client.connection == nullptr; });
    for (QTcpSocket* connection : laggards) {
        removeConnection(connection);
        emit clientDropped();
    }
}

void RelayServer::sendToClient(QTcpSocket& connection, const QByteArray& bytes)
{
    // Behind bytes that already wait, a message waits too, in order; once
    // they have gone it is handed to the kernel directly again.
    if (connection.bytesToWrite() > 0) {
        connection.write(bytes);
        return;
    }
    const ssize_t sent = ::send(int(connection.socketDescriptor()), bytes.constData(), size_t(bytes.size()),
                                MSG_NOSIGNAL | MSG_DONTWAIT);
    queueRest(connection, bytes, sent >= 0 ? sent : -errno);
}

void RelayServer::queueRest(QTcpSocket& connection, const QByteArray& bytes, ssize_t taken)
{
    if (taken == -EAGAIN || taken == -EWOULDBLOCK || taken == -EINTR) {
        taken = 0;
    } else if (taken < 0) {
        // A broken connection: the socket's own write meets the same error
        // and ends the client the way it always has.
        connection.write(bytes);
        connection.flush();
        return;
    }
    // Only now does Qt watch for room, behind which every later message
    // queues in order.
    if (taken < bytes.size())
        connection.write(bytes.constData() + taken, bytes.size() - taken);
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

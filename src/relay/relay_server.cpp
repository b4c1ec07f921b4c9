#include "relay/relay_server.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

#include "core/tcp_port.h"
#include "relay/listening_socket.h"
#include "relay/relay_wire.h"

namespace co2 {

namespace {

// What is read from a client at a time; only "[[Q]]" means anything.
inline constexpr int ClientReadBufferBytes = 4096;
// Connections the kernel completes before the event loop takes them. Qt's
// default of 50 makes the 51st of a burst of clients (all monitors starting
// after a power cut) wait a second for its retry; the kernel caps this at
// net.core.somaxconn.
inline constexpr int ListenBacklog = 1024;
inline constexpr int KernelSendBufferBytes = 64 * 1024;
// Clients served per wake of the event loop; the rest on the next pass.
inline constexpr int ReadyClientsPerPass = 64;
inline constexpr int SendFlags = MSG_NOSIGNAL | MSG_DONTWAIT;

bool NothingTaken(ssize_t taken)
{
    return taken == -EAGAIN || taken == -EWOULDBLOCK || taken == -EINTR;
}

}  // namespace

RelayServer::RelayServer(QHostAddress listenAddress, qint64 sendLimit, QObject* parent)
    : QObject(parent), m_listenAddress(std::move(listenAddress)), m_sendLimit(sendLimit)
{
    m_listener.setBacklog(ListenBacklog);
    m_listener.setHandsOutDescriptors(true);
    connect(&m_listener, &ListeningSocket::accepted, this, &RelayServer::acceptConnection);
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
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_epoll < 0)
        return false;
    if (!m_listener.listen(m_listenAddress, static_cast<quint16>(port))) {
        StopRelayServer();
        return false;
    }
    m_clientsReady = std::make_unique<QSocketNotifier>(m_epoll, QSocketNotifier::Read);
    connect(m_clientsReady.get(), &QSocketNotifier::activated, this, &RelayServer::serveReadyClients);
    return true;
}

void RelayServer::StopRelayServer()
{
    const std::vector<Client> clients = std::exchange(m_clients, {});
    // Closing without waiting: a client that stopped reading cannot hold
    // the stop up.
    for (auto it = clients.rbegin(); it != clients.rend(); ++it) {
        if (it->descriptor >= 0)
            ::close(it->descriptor);
    }
    m_clientsReady.reset();  // before the descriptor it watches goes
    if (m_epoll >= 0)
        ::close(std::exchange(m_epoll, -1));
    m_listener.close();
}

void RelayServer::acceptConnection(int descriptor)
{
    if (m_epoll < 0 || int(m_clients.size()) >= m_maxClients) {
        ::close(descriptor);
        emit clientRefused();
        return;
    }
    // A fixed kernel buffer: left to itself the kernel grows it to
    // megabytes for a client that stopped reading, before our own limit
    // is ever reached. Frames are a few bytes a second; this is plenty.
    ::setsockopt(descriptor, SOL_SOCKET, SO_SNDBUF, &KernelSendBufferBytes, sizeof KernelSendBufferBytes);
    epoll_event watch{};
    watch.events = EPOLLIN | EPOLLRDHUP;
    watch.data.fd = descriptor;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, descriptor, &watch) != 0) {
        ::close(descriptor);
        return;
    }
    m_clients.push_back({descriptor, {}, 0});
}

void RelayServer::serveReadyClients()
{
    epoll_event ready[ReadyClientsPerPass];
    const int count = ::epoll_wait(m_epoll, ready, ReadyClientsPerPass, 0);
    for (int i = 0; i < count; ++i) {
        const int descriptor = ready[i].data.fd;
        Client* client = findClient(descriptor);
        if (!client)
            continue;
        if ((ready[i].events & EPOLLOUT) && !sendBacklog(*client))
            continue;
        if (!(ready[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)))
            continue;
        char chunk[ClientReadBufferBytes];
        const ssize_t got = ::recv(descriptor, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got > 0)
            IdTCPServer1Execute(QByteArray(chunk, got));
        else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            removeClient(descriptor);  // gone, or broken
    }
}

RelayServer::Client* RelayServer::findClient(int descriptor)
{
    const auto it = std::find_if(m_clients.begin(), m_clients.end(),
                                 [descriptor](const Client& client) { return client.descriptor == descriptor; });
    return it == m_clients.end() ? nullptr : &*it;
}

void RelayServer::removeClient(int descriptor)
{
    Client* client = findClient(descriptor);
    if (!client)
        return;
    if (m_broadcasting) {
        client->descriptor = -1;
        client->backlog.clear();
        client->backlogStart = 0;
    } else {
        m_clients.erase(m_clients.begin() + (client - m_clients.data()));
    }
    ::close(descriptor);  // which also ends its watch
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
    // nothing in its backlog gets it straight from the kernel, all in one
    // batch; the others get it behind their backlog, in order.
    m_descriptors.clear();
    for (const Client& client : m_clients) {
        if (client.waiting() == 0)
            m_descriptors.push_back(client.descriptor);
    }
    m_taken.resize(m_descriptors.size());
    m_sender.send(bytes.constData(), std::size_t(bytes.size()), m_descriptors, m_taken);

    // A broken connection removes its client on the spot; during the walk
    // that only empties its entry, so the walk stays valid.
    m_broadcasting = true;
    std::vector<int> laggards;
    std::size_t direct = 0;
    for (Client& client : m_clients) {
        const bool sentAtOnce = client.waiting() == 0;
        const ssize_t taken = sentAtOnce ? m_taken[direct++] : 0;
        if (client.descriptor < 0)
            continue;
        if (sentAtOnce) {
            if (taken == bytes.size() || !queueRest(client, bytes, taken))
                continue;
        } else {
            client.backlog.append(bytes);
        }
        if (client.waiting() > m_sendLimit) {
            // Over the limit in our own backlog: the kernel may have made
            // room since this client's last write, so it is given what it
            // takes before the client counts as stuck.
            if (sendBacklog(client) && client.waiting() > m_sendLimit)
                laggards.push_back(client.descriptor);
        }
    }
    m_broadcasting = false;
    std::erase_if(m_clients, [](const Client& client) { return client.descriptor < 0; });
    for (int descriptor : laggards) {
        removeClient(descriptor);
        emit clientDropped();
    }
}

bool RelayServer::queueRest(Client& client, const QByteArray& bytes, ssize_t taken)
{
    if (NothingTaken(taken)) {
        taken = 0;
    } else if (taken < 0) {
        removeClient(client.descriptor);  // the peer went away
        return false;
    }
    if (taken < bytes.size()) {
        client.backlog.append(bytes.constData() + taken, bytes.size() - taken);
        watchForRoom(client, true);
    }
    return true;
}

bool RelayServer::sendBacklog(Client& client)
{
    while (client.waiting() > 0) {
        const ssize_t sent = ::send(client.descriptor, client.backlog.constData() + client.backlogStart,
                                    std::size_t(client.waiting()), SendFlags);
        if (sent > 0) {
            client.backlogStart += sent;
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            removeClient(client.descriptor);  // the peer went away
            return false;
        }
    }
    if (client.waiting() == 0) {
        client.backlog.clear();
        client.backlogStart = 0;
        watchForRoom(client, false);
    } else if (client.backlogStart > client.backlog.size() / 2) {
        client.backlog.remove(0, client.backlogStart);  // what has gone
        client.backlogStart = 0;
    }
    return true;
}

void RelayServer::watchForRoom(const Client& client, bool wanted)
{
    epoll_event watch{};
    watch.events = EPOLLIN | EPOLLRDHUP | (wanted ? EPOLLOUT : 0u);
    watch.data.fd = client.descriptor;
    ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, client.descriptor, &watch);
}

void RelayServer::IdTCPServer1Execute(const QByteArray& chunk)
{
    // Peers send the query as one write and rely on it arriving as one chunk;
    // anything else, two queries in one chunk included, gets no reply.
    if (chunk != relay_wire::LabelQuery())
        return;
    // Each query is answered to every client, as peers have always had it.
    // A client is read once per pass, so one that floods queries costs at
    // most one reply per pass of the event loop.
    BroadcastToClients(relay_wire::LabelReply(RelayLabel()));
}

}  // namespace co2

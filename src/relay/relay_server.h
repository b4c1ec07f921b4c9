#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "core/sensor_frame.h"
#include "relay/fan_out_sender.h"
#include "relay/listening_socket.h"

class QSocketNotifier;

namespace co2 {

// The relay server: passes every processed frame on to every connected
// client and answers the label query. Runs on the GUI thread and never
// blocks it: each message is handed to the kernel at once, what the kernel
// cannot take yet waits in the client's backlog, and a client whose backlog
// grows past the limit (it stopped reading) is disconnected, so the others
// go on receiving every frame in order. Each message is written whole from
// the GUI thread, so a frame and a label reply never interleave. The
// clients are watched through one epoll descriptor, so the event loop polls
// one descriptor for all of them, not a thousand on every pass.
// Clients beyond a cap are closed as they come: every client is a
// descriptor, and the process needs some for its own files.
class RelayServer final : public QObject {
    Q_OBJECT
public:
    // Bytes a client may fall behind, on top of what the kernel holds for it:
    // minutes of frames at the sensor's pace.
    static constexpr qint64 DefaultSendLimit = 64 * 1024;
    // Clients served at once, unless OutputPort.MaxClients says otherwise.
    static constexpr int DefaultMaxClients = 256;

    // `listenAddress` is Any (every IPv4 and IPv6 address) in the program;
    // tests pass a loopback address.
    explicit RelayServer(QHostAddress listenAddress = QHostAddress::Any, qint64 sendLimit = DefaultSendLimit,
                         QObject* parent = nullptr);
    ~RelayServer() override;

    // Listens on `port` (0 lets the system pick); false, and inactive, when
    // the port cannot be opened or lies outside 0..65535.
    bool StartRelayServer(int port);
    // Disconnects every client, last first, and stops listening.
    void StopRelayServer();
    bool isActive() const { return m_listener.isListening(); }
    quint16 serverPort() const { return m_listener.serverPort(); }
    int clientCount() const { return int(m_clients.size()); }
    // Takes effect for the clients that come next; at least 1.
    void setMaxClients(int maxClients) { m_maxClients = maxClients > 0 ? maxClients : DefaultMaxClients; }
    int maxClients() const { return m_maxClients; }

    void RelayFrame(const SensorFrame& plain);
    void BroadcastToClients(const QByteArray& bytes);

    // Where the device label the label query is answered with comes from,
    // asked at each query; none: the empty label.
    void setLabelSource(std::function<QString()> source) { m_labelSource = std::move(source); }
    QString RelayLabel() const { return m_labelSource ? m_labelSource() : QString(); }

signals:
    // A client was disconnected because it fell too far behind.
    void clientDropped();
    // A client was closed at once because the cap was reached.
    void clientRefused();
    // New clients wait: a connection could not be taken (out of
    // descriptors, say). Once per stall; taking one again ends the stall.
    void acceptStalled(const QString& reason);

private:
    struct Client {
        int descriptor;  // -1 once removed during a broadcast
        // What the kernel has not taken yet, from `backlogStart` on; every
        // later message queues behind it.
        QByteArray backlog;
        qsizetype backlogStart = 0;
        qint64 waiting() const { return backlog.size() - backlogStart; }
    };

    void acceptConnection(int descriptor);
    void serveReadyClients();
    // The per-connection handler: one chunk of what a client sent.
    void IdTCPServer1Execute(const QByteArray& chunk);
    Client* findClient(int descriptor);
    void removeClient(int descriptor);
    // Hands the client's backlog to the kernel as far as it takes it; false
    // when the connection broke (the client is then removed).
    bool sendBacklog(Client& client);
    // The rest of a message the kernel took `taken` bytes of (or failed
    // with -errno) to the client's backlog; false when the connection broke.
    bool queueRest(Client& client, const QByteArray& bytes, ssize_t taken);
    void watchForRoom(const Client& client, bool wanted);

    ListeningSocket m_listener;
    const QHostAddress m_listenAddress;
    const qint64 m_sendLimit;
    std::vector<Client> m_clients;  // in connection order
    bool m_broadcasting = false;    // removals wait until the walk ends
    int m_epoll = -1;
    std::unique_ptr<QSocketNotifier> m_clientsReady;
    FanOutSender m_sender;
    std::vector<int> m_descriptors;  // the clients sent to at once, and
    std::vector<ssize_t> m_taken;    // what the kernel took of each
    int m_maxClients = DefaultMaxClients;
    std::function<QString()> m_labelSource;
};

}  // namespace co2

#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <memory>

class QSocketNotifier;
class QTcpSocket;

namespace co2 {

// How long accepting rests after accept() failed for want of a resource
// (descriptors, memory): long enough that a process at its descriptor limit
// does not spin, short enough that clients are taken again soon after a
// crowd has gone.
inline constexpr int AcceptPauseMs = 500;

// A listening TCP socket that takes its connections itself. Qt's server
// keeps only the first error its socket ever had, and the first is nearly
// always "no connection waits" at the end of a burst; from then on a
// process out of descriptors reads as "try again", and its accept loop
// spins a core for as long as a crowd holds every descriptor.
class ListeningSocket final : public QObject {
    Q_OBJECT
public:
    explicit ListeningSocket(QObject* parent = nullptr);
    ~ListeningSocket() override;
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

    // Connections the kernel completes before they are taken.
    void setBacklog(int backlog) { m_server.setListenBacklogSize(backlog); }
    // Connections come as bare descriptors (`accepted`) rather than sockets.
    void setHandsOutDescriptors(bool bare) { m_handsOutDescriptors = bare; }
    bool listen(const QHostAddress& address, quint16 port);
    void close();
    bool isListening() const { return m_server.isListening(); }
    quint16 serverPort() const { return m_server.serverPort(); }

signals:
    // A new connection, a child of this object until the receiver takes it.
    void connected(QTcpSocket* socket);
    // A new connection, non-blocking and close-on-exec, that the receiver
    // owns and closes.
    void accepted(int descriptor);
    // Connections wait because one could not be taken; once per stall, and
    // taking one again ends the stall.
    void stalled(const QString& reason);

private:
    void acceptWaiting();
    void rest(int error);

    QTcpServer m_server;  // binds and listens; its own accepting stays paused
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_rest;
    bool m_stalled = false;
    bool m_handsOutDescriptors = false;
};

}  // namespace co2

#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>

#include "support/event_wait.h"

namespace co2::test {

inline bool waitFor(const std::function<bool()>& condition, int boundMs = 10000)
{
    return waitForEvents(condition, boundMs);
}

inline void settle(int ms = 200)
{
    runEventsFor(ms);
}

// A loopback port nobody listens on just now.
inline quint16 freeLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// A listener whose accept queue is full and never emptied: the kernel drops
// further connection requests, so a connect to it waits for its time-out.
struct NeverAcceptingListener {
    QTcpServer server;
    QTcpSocket fillers[3];

    bool listen()
    {
        server.setListenBacklogSize(0);
        if (!server.listen(QHostAddress::LocalHost, 0))
            return false;
        server.pauseAccepting();
        for (auto& filler : fillers)
            filler.connectToHost(QHostAddress::LocalHost, server.serverPort());
        settle(200);
        return true;
    }
    quint16 port() const { return server.serverPort(); }
};

// A peer on the loopback interface that keeps every byte it receives.
class LoopbackPeer {
public:
    explicit LoopbackPeer(QTcpSocket* socket = new QTcpSocket) : socket(socket)
    {
        QObject::connect(socket, &QTcpSocket::readyRead, [this] { received += this->socket->readAll(); });
        if (socket->isOpen())
            received += socket->readAll();  // what came before anyone listened
    }
    ~LoopbackPeer() { delete socket; }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    bool connectTo(quint16 port)
    {
        socket->connectToHost(QHostAddress::LocalHost, port);
        return waitFor([&] { return socket->state() == QAbstractSocket::ConnectedState; });
    }
    // One write, flushed at once, so it arrives as one chunk.
    void send(const QByteArray& bytes)
    {
        socket->write(bytes);
        socket->flush();
    }
    bool waitForBytes(qsizetype n, int boundMs = 10000)
    {
        return waitFor([&] { return received.size() >= n; }, boundMs);
    }
    bool waitForClose(int boundMs = 10000)
    {
        return waitFor([&] { return socket->state() == QAbstractSocket::UnconnectedState; }, boundMs);
    }

    QTcpSocket* socket;
    QByteArray received;
};

}  // namespace co2::test

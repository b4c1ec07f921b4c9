#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <functional>
#include <memory>

namespace co2::test {

// Runs the event loop until the condition holds; false after a generous
// bound, so a broken relay fails the test instead of hanging it.
inline bool waitFor(const std::function<bool()>& condition, int boundMs = 10000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Lets the event loop run for a while: for "nothing more arrives" checks.
inline void settle(int ms = 200)
{
    waitFor([] { return false; }, ms);
}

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

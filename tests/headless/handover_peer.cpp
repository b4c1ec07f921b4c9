// A stand-in for another user's process at either end of a hand-over
// socket, started by the tests under another user id. Knows the wire form
// of a hand-over on its own, so that it does not rely on the code it tests.
//   handover_peer serve PATH   listens at PATH, answers one connection "+"
//                              and prints "received N bytes"
//   handover_peer send PATH    hands "/R" over at PATH and prints the answer
#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>
#include <cstdio>

namespace {

QByteArray handOverBytes()
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << QStringList{QStringLiteral("/R")};
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), bytes.data());
    return bytes + payload;
}

int serve(const QString& path)
{
    QLocalServer server;
    server.setSocketOptions(QLocalServer::WorldAccessOption);
    QLocalServer::removeServer(path);
    if (!server.listen(path)) {
        std::printf("cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    if (!server.waitForNewConnection(20000))
        return 1;
    QLocalSocket* socket = server.nextPendingConnection();
    QByteArray received;
    QElapsedTimer elapsed;
    elapsed.start();
    while (received.size() < 4 && elapsed.elapsed() < 3000 && socket->waitForReadyRead(3000))
        received += socket->readAll();
    socket->write("+", 1);
    socket->waitForBytesWritten(3000);
    std::printf("received %lld bytes\n", static_cast<long long>(received.size()));
    return 0;
}

int send(const QString& path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(5000)) {
        std::printf("cannot connect: %s\n", qPrintable(socket.errorString()));
        return 1;
    }
    socket.write(handOverBytes());
    socket.waitForBytesWritten(5000);
    if (socket.waitForReadyRead(5000) && socket.bytesAvailable() > 0)
        std::printf("answer %s\n", socket.readAll().constData());
    else
        std::printf("closed without an answer\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments[1] == QLatin1String("serve"))
        return serve(arguments[2]);
    if (arguments.size() == 3 && arguments[1] == QLatin1String("send"))
        return send(arguments[2]);
    std::fprintf(stderr, "usage: handover_peer serve|send PATH\n");
    return 2;
}

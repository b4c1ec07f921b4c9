#include "session/single_instance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <algorithm>
#include <unistd.h>

#include "session/command_line.h"

namespace co2 {

namespace {

// The settings file as one name however it was reached: through a linked
// folder, a relative name, "..".
QString sameFileName(const QString& settingsFile)
{
    const QFileInfo file(settingsFile);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? file.absolutePath() : folder) + QLatin1Char('/') + file.fileName();
}

// How old a lock that names no holder must be before it counts as left over.
constexpr qint64 UnnamedLockAgeMs = 5000;

// The one byte the holder answers with once it has the arguments.
constexpr char Taken = '+';

}  // namespace

SingleInstance::SingleInstance(const QString& settingsFile, QObject* parent)
    : QObject(parent), m_settingsFile(sameFileName(settingsFile)), m_lock(makeLock(settingsFile))
{}

std::unique_ptr<QLockFile> SingleInstance::makeLock(const QString& settingsFile)
{
    auto lock = std::make_unique<QLockFile>(lockFileName(settingsFile));
    // Only a lock whose process has gone is stale, never one held long.
    lock->setStaleLockTime(0);
    return lock;
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockFileName(const QString& settingsFile)
{
    return sameFileName(settingsFile) + QStringLiteral(".lock");
}

QString SingleInstance::serverName(const QString& settingsFile)
{
    // Per user and per file, short enough for a socket path.
    const QByteArray key = QString::number(::getuid()).toUtf8() + '\0' + sameFileName(settingsFile).toUtf8();
    return QStringLiteral("co2monitor-")
           + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
}

bool SingleInstance::tryHold()
{
    if (m_lock->tryLock(0))
        return true;
    qint64 pid = 0;
    QString host, application;
    if (m_lock->getLockInfo(&pid, &host, &application)) {
        m_refusedBy = pid;
        return false;
    }
    // A lock without its holder's name: a program killed between making
    // the file and writing it. Left alone while it may still be written.
    m_refusedBy = 0;
    const QFileInfo lockFile(lockFileName(m_settingsFile));
    if (lockFile.lastModified().msecsTo(QDateTime::currentDateTime()) < UnnamedLockAgeMs)
        return false;
    return m_lock->removeStaleLockFile() && m_lock->tryLock(0);
}

qint64 SingleInstance::holderProcessId() const
{
    return m_refusedBy;
}

bool SingleInstance::moveTo(const QString& settingsFile)
{
    const QString name = sameFileName(settingsFile);
    if (name == m_settingsFile)
        return true;
    std::unique_ptr<QLockFile> lock = makeLock(name);
    if (!lock->tryLock(0)) {
        qint64 pid = 0;
        QString host, application;
        m_refusedBy = lock->getLockInfo(&pid, &host, &application) ? pid : 0;
        return false;
    }
    m_lock = std::move(lock);  // the old one is let go
    m_settingsFile = name;
    if (m_server) {
        delete m_server;
        m_server = nullptr;
        listen();
    }
    return true;
}

bool SingleInstance::listen()
{
    if (m_server)
        return true;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName(m_settingsFile);
    // A socket left by a crash is ours to replace: we hold the lock.
    if (!m_server->listen(name)) {
        QLocalServer::removeServer(name);
        if (!m_server->listen(name))
            return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::takeConnection);
    return true;
}

void SingleInstance::takeConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readArguments(socket); });
        readArguments(socket);
    }
}

void SingleInstance::readArguments(QLocalSocket* socket)
{
    QDataStream in(socket);
    in.startTransaction();
    QStringList arguments;
    in >> arguments;
    if (!in.commitTransaction())
        return;  // the rest is still on its way
    socket->write(&Taken, 1);
    socket->flush();
    socket->disconnectFromServer();
    emit argumentsReceived(arguments);
}

bool SingleInstance::handOver(const QString& settingsFile, const QStringList& arguments, int timeoutMs)
{
    const QString name = serverName(settingsFile);
    const QDeadlineTimer deadline(timeoutMs);
    // The holder may still be starting and not listen yet.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (!socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
            QThread::msleep(100);
            continue;
        }
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << arguments;
        socket.write(bytes);
        if (!socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime()))))
            return false;
        while (socket.bytesAvailable() < 1) {
            if (deadline.hasExpired() || !socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                return false;
        }
        char answer = 0;
        return socket.read(&answer, 1) == 1 && answer == Taken;
    }
    return false;
}

QStringList HandOverArguments(const QStringList& arguments, const QString& settingsFile)
{
    const CommandLine parsed = ParseCommandLine(arguments);
    QStringList handed;
    if (!parsed.settingsFiles.isEmpty())
        handed << settingsFile;
    for (const QString& argument : SettingsArguments(arguments)) {
        if (!argument.toLower().endsWith(QLatin1String(".ini")))
            handed << argument;
    }
    return handed;
}

}  // namespace co2

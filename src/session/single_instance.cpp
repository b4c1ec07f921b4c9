/*
 * Keeps one program per settings file and passes a later start's arguments to the one already
 * running. hold() takes the lock; the winner's listen() opens a local socket named by a hash of
 * the file's resolved path, and a later start's handOver() derives the same name, sends one
 * length-prefixed message and waits for a one-byte answer. On the holder's side takeConnection()
 * queues connections, and readArguments() decodes, answers and emits argumentsReceived. The lock
 * has to come before the socket, because listen() may remove a socket standing at its name.
 */
#include "session/single_instance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <unistd.h>

#include "core/file_owner.h"
#include "session/command_line.h"
#include "session/handover_folder.h"

namespace co2 {

namespace {

// The settings file as one name however it was reached: through a linked
// folder, a relative name, "..".
QString sameFileName(const QString& settingsFile)
{
    // Empty stays empty, so tryHold() can tell that no file was named.
    if (settingsFile.isEmpty())
        return {};
    const QFileInfo file(settingsFile);
    // Only the folder is resolved, as the file need not exist yet: with /link pointing to /data,
    // /link/a.ini becomes /data/a.ini. A missing folder has no canonical path, so its absolute
    // path is used.
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? file.absolutePath() : folder) + QLatin1Char('/') + file.fileName();
}

// The one byte the holder answers with: it has the arguments, or it runs
// without a window and takes none.
constexpr char Taken = '+';
constexpr char Refused = '-';

constexpr int LengthBytes = 4;
// Once connected, the holder is given this long to answer however little
// time was left to find it.
constexpr int LeastAnswerMs = 2000;

// Both ends must agree on this, even when built with different Qt 6 releases; changing it breaks
// hand-overs to a program still running with the old value.
constexpr QDataStream::Version WireVersion = QDataStream::Qt_6_0;

bool thisUser(const QLocalSocket& socket)
{
    const std::optional<uid_t> peer = PeerUid(socket.socketDescriptor());
    return peer && *peer == ::getuid();
}

// The arguments of one hand-over, read once; nullopt for anything else.
std::optional<QStringList> decodeArguments(const QByteArray& payload)
{
    QDataStream in(payload);
    in.setVersion(WireVersion);
    quint32 count = 0;
    in >> count;
    // Every text takes at least its 4-byte length: a larger count is a lie
    // that would only make the list reserve room for it.
    if (in.status() != QDataStream::Ok || count > quint32(payload.size() / LengthBytes))
        return std::nullopt;
    QStringList arguments;
    arguments.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        QString argument;
        in >> argument;
        // The bound above also counts the count's own 4 bytes, so it is loose: an 8-byte payload
        // may claim 2 texts though only one empty text fits, and the second read fails here.
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        arguments << argument;
    }
    if (!in.atEnd())
        return std::nullopt;
    return arguments;
}

void drop(QLocalSocket* socket)
{
    if (!socket)
        return;
    // Deletion is deferred because this can run inside a signal of the socket itself or of the
    // timer it owns.
    socket->abort();
    socket->deleteLater();
}

}  // namespace

// Only records the name; nothing is locked yet. m_lock is never null, so held() can be asked at
// any time.
SingleInstance::SingleInstance(const QString& settingsFile, QObject* parent)
    : QObject(parent), m_settingsFile(sameFileName(settingsFile)), m_lock(std::make_unique<SettingsLock>())
{}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockFileName(const QString& settingsFile)
{
    return sameFileName(settingsFile) + QStringLiteral(".lock");
}

QString SingleInstance::serverName(const QString& settingsFile)
{
    const HandOverFolder folder = FindHandOverFolder();
    if (folder.path.isEmpty())
        return {};
    // Per file, short enough for a socket path.
    const QByteArray key = sameFileName(settingsFile).toUtf8();
    // 24 hex digits are 12 bytes of the hash, so the name within the folder is 35 characters
    // however long the settings path is.
    return folder.path + QStringLiteral("/co2monitor-")
           + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
}

// Tries the file with a second lock object and replaces m_lock only on success, so a failure
// leaves the old file held. Not to be called for the file already held: flock conflicts between
// two opens even within one process, and the result would be InUse.
bool SingleInstance::hold(const QString& settingsFile)
{
    auto lock = std::make_unique<SettingsLock>();
    const SettingsLock::Outcome outcome = lock->take(lockFileName(settingsFile));
    m_heldByAnother = outcome == SettingsLock::Outcome::InUse;
    m_refusedBy = m_heldByAnother ? lock->holderProcessId() : 0;
    if (m_heldByAnother) {
        m_refusal = QStringLiteral("%1 is in use by another running co2monitor (process %2)")
                        .arg(settingsFile)
                        .arg(m_refusedBy);
        if (lock->holderUid() != ::getuid())
            m_refusal += QStringLiteral(" of user %1").arg(UserNameOf(lock->holderUid()));
    } else if (outcome == SettingsLock::Outcome::Refused) {
        m_refusal = lock->refusal();
    }
    if (outcome != SettingsLock::Outcome::Held)
        return false;
    m_lock = std::move(lock);  // the old one is let go
    m_refusal.clear();
    return true;
}

bool SingleInstance::tryHold()
{
    if (m_settingsFile.isEmpty())
        return false;
    return hold(m_settingsFile);
}

qint64 SingleInstance::holderProcessId() const
{
    return m_refusedBy;
}

QString SingleInstance::refusalText() const
{
    return m_refusal;
}

bool SingleInstance::moveTo(const QString& settingsFile)
{
    const QString name = sameFileName(settingsFile);
    // The name alone is not enough: before tryHold() it may match while nothing is locked.
    if (m_lock->held() && name == m_settingsFile)
        return true;
    if (!hold(name))
        return false;
    m_settingsFile = name;
    // The old server has to go first, or listen() would return early. Its accepted sockets are its
    // children and go with it, which clears their pointers in m_waiting. A failure to listen does
    // not undo the move; listenError() tells of it.
    if (m_listening) {
        delete m_server;
        m_server = nullptr;
        listen(m_laterStarts);
    }
    return true;
}

bool SingleInstance::listen(LaterStarts laterStarts)
{
    m_laterStarts = laterStarts;
    // Set before anything can fail or return, so that moveTo() knows to listen once it holds a
    // file.
    m_listening = true;
    m_listenError.clear();
    // With a server already running, only the answer to later starts changes.
    if (m_server || !m_lock->held())
        return true;
    const HandOverFolder folder = FindHandOverFolder();
    if (folder.path.isEmpty()) {
        m_listenError = folder.error;
        return false;
    }
    const QString name = serverName(m_settingsFile);
    auto server = std::make_unique<QLocalServer>(this);
    // Takes effect only when set before listen().
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a crash is ours to replace: we hold the lock.
    if (!server->listen(name)) {
        QLocalServer::removeServer(name);
        if (!server->listen(name)) {
            m_listenError = QStringLiteral("%1 cannot be made: %2").arg(name, server->errorString());
            return false;
        }
    }
    // From here the QObject parent owns the server; until now an early return deleted it.
    m_server = server.release();
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::takeConnection);
    return true;
}

void SingleInstance::takeConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Only this user's own programs hand over.
        if (!thisUser(*socket)) {
            drop(socket);
            continue;
        }
        // A crowd of connections that send nothing holds no more than a
        // few descriptors, and never keeps a real hand-over out: the one
        // waiting longest makes room.
        m_waiting.removeAll(nullptr);
        // Closed sockets were cleared out just before, so only live ones count: with 16 waiting,
        // the 17th pushes out the first.
        if (m_waiting.size() >= MaxWaitingConnections)
            drop(m_waiting.takeFirst());
        m_waiting.append(socket);
        // Never more than one hand-over in memory, however much is sent.
        socket->setReadBufferSize(LengthBytes + MaxMessageBytes);
        // As the socket's child the timer ends with it, and readArguments() finds it there. It is
        // not restarted by partial data, so the limit covers the whole delivery.
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [socket] { drop(socket); });
        idle->start(m_idleLimitMs);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readArguments(socket); });
        // Bytes may have arrived before readyRead was connected, and no signal would come for
        // them.
        readArguments(socket);
    }
}

// Runs again at each arrival and consumes nothing until the message is whole. The single argument
// "/R" makes a 12-byte payload, 16 bytes with its prefix; with 10 of them here it returns and
// waits.
void SingleInstance::readArguments(QLocalSocket* socket)
{
    if (socket->state() != QLocalSocket::ConnectedState || socket->bytesAvailable() < LengthBytes)
        return;
    uchar prefix[LengthBytes];
    if (socket->peek(reinterpret_cast<char*>(prefix), LengthBytes) != LengthBytes)
        return;
    const quint32 length = qFromBigEndian<quint32>(prefix);
    // A longer message could never become whole, as the read buffer is capped at the prefix plus
    // MaxMessageBytes.
    if (length > quint32(MaxMessageBytes)) {
        drop(socket);
        return;
    }
    if (socket->bytesAvailable() < LengthBytes + qint64(length))
        return;  // the rest is still on its way
    socket->skip(LengthBytes);
    const std::optional<QStringList> arguments = decodeArguments(socket->read(length));
    if (!arguments) {
        drop(socket);
        return;
    }
    // Otherwise the timeout could abort the socket while the answer is still going out; leaving
    // m_waiting keeps a newer connection from doing the same.
    if (auto* idle = socket->findChild<QTimer*>())
        idle->stop();
    m_waiting.removeAll(socket);
    const bool takes = m_laterStarts == LaterStarts::Taken;
    socket->write(takes ? &Taken : &Refused, 1);
    socket->flush();
    socket->disconnectFromServer();
    // Comes after the answer is sent, so the later start does not wait for what the receivers do.
    if (takes)
        emit argumentsReceived(*arguments);
}

QByteArray SingleInstance::encodeHandOver(const QStringList& arguments)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(WireVersion);
    out << arguments;
    // Even an empty list encodes to 8 bytes, so an empty result can only mean too long.
    if (payload.size() > MaxMessageBytes)
        return {};
    QByteArray bytes(LengthBytes, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), bytes.data());
    return bytes + payload;
}

SingleInstance::HandOver SingleInstance::handOver(const QString& settingsFile, const QStringList& arguments,
                                                  int timeoutMs)
{
    const QString name = serverName(settingsFile);
    if (name.isEmpty())
        return HandOver::NoFolder;
    const QByteArray bytes = encodeHandOver(arguments);
    if (bytes.isEmpty())
        return HandOver::TooLong;
    const QDeadlineTimer deadline(timeoutMs);
    // The holder may still be starting and not listen yet.
    do {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (!socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
            // Connecting fails at once when nobody listens; the pause keeps the loop from
            // spinning. The continue below still goes through the loop's condition, so an expired
            // deadline ends it.
            if (!deadline.hasExpired())
                QThread::msleep(100);
            continue;
        }
        if (!thisUser(socket))
            return HandOver::NotThisUser;
        // Connected with 100 ms left of 5000, the holder still gets 2000 ms; with 4000 left it
        // gets those.
        const QDeadlineTimer answerDeadline(std::max<qint64>(LeastAnswerMs, deadline.remainingTime()));
        const auto left = [&answerDeadline] { return int(std::max<qint64>(1, answerDeadline.remainingTime())); };
        socket.write(bytes);
        while (socket.bytesToWrite() > 0) {
            if (!socket.waitForBytesWritten(left()))
                return HandOver::NoAnswer;
        }
        // left() never drops below 1, so expiry is tested separately. A holder that drops the
        // message closes without a byte, which ends as NoAnswer too.
        while (socket.bytesAvailable() < 1) {
            if (answerDeadline.hasExpired() || !socket.waitForReadyRead(left()))
                return HandOver::NoAnswer;
        }
        char answer = 0;
        if (socket.read(&answer, 1) != 1)
            return HandOver::NoAnswer;
        return answer == Taken ? HandOver::Taken : answer == Refused ? HandOver::Refused : HandOver::NoAnswer;
    } while (!deadline.hasExpired());
    return HandOver::NoAnswer;
}

QString SingleInstance::handOverText(HandOver result)
{
    switch (result) {
    case HandOver::Taken:
        return {};
    case HandOver::Refused:
        return QStringLiteral("which runs without a window");
    case HandOver::NoAnswer:
        return QStringLiteral("which does not answer");
    case HandOver::NotThisUser:
        return QStringLiteral("whose hand-over socket belongs to another user, so it is not used");
    case HandOver::TooLong:
        return QStringLiteral("which cannot be handed arguments this long");
    case HandOver::NoFolder:
        // The result carries no reason, so the folder is looked up again for its error.
        return QStringLiteral("which cannot be reached: ") + FindHandOverFolder().error;
    }
    return {};
}

QStringList HandOverArguments(const QStringList& arguments, const QString& settingsFile, const QString& activationToken)
{
    const CommandLine parsed = ParseCommandLine(arguments);
    QStringList handed;
    // The file's full name stands in for the names given, which are left out below, whatever the
    // case of their ".ini".
    if (!parsed.settingsFiles.isEmpty())
        handed << settingsFile;
    for (const QString& argument : SettingsArguments(arguments)) {
        if (!argument.toLower().endsWith(QLatin1String(".ini")))
            handed << argument;
    }
    if (!activationToken.isEmpty())
        handed << ActivationTokenEntry + activationToken;
    return handed;
}

QString HandedActivationToken(const QStringList& handed)
{
    for (const QString& entry : handed) {
        if (entry.startsWith(ActivationTokenEntry))
            return entry.mid(ActivationTokenEntry.size());
    }
    return {};
}

}  // namespace co2

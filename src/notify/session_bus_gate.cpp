/*
 * Finds out whether the session bus is alive by connecting to its socket and sending the start of
 * a client's authentication. whenUsable() answers from the stored result or queues the caller and
 * starts ask(); the reply, a hang-up, the time-out or a failed connection then leads to finish(),
 * which stores the result and runs the queue. A success is kept for good, a failure for a limited
 * time. AnswersWithin() puts the same greeting to the bus without an object or event loop, polling
 * until its time is up.
 */
#include "notify/session_bus_gate.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace co2 {

namespace {

// A value of a D-Bus address: "%xx" stands for the byte xx.
QByteArray unescape(const QString& value)
{
    return QByteArray::fromPercentEncoding(value.toUtf8());
}

QString environmentAddress()
{
    const QString given = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!given.isEmpty())
        return given;
    // Where the systemd user session keeps its bus, as libdbus looks for it.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFile::exists(runtime + QStringLiteral("/bus")))
        return QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
    return {};
}

}  // namespace

SessionBusGate::Greeting SessionBusGate::greetBus(const QByteArray& socketPath)
{
    Greeting greeting;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte stays free for the terminating NUL: with the 108 bytes of sun_path on Linux, a path
    // of 107 still fits.
    if (socketPath.isEmpty() || std::size_t(socketPath.size()) >= sizeof(address.sun_path)) {
        greeting.whyNot = QStringLiteral("not a session bus address that can be asked");
        return greeting;
    }
    std::memcpy(address.sun_path, socketPath.constData(), std::size_t(socketPath.size()));
    // A path counts its terminating NUL, already there from the zeroed struct; an abstract name
    // must not, as each byte counted belongs to the name. With sun_path at offset 2, "/run/bus"
    // gives 2 + 8 + 1 = 11.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + std::size_t(socketPath.size())
                                  + (socketPath.startsWith('\0') ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        // Saved first, since close() may overwrite errno.
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        // A bus too busy to take the connection is one that does not answer;
        // one that is not there at all fails Qt at once as well.
        greeting.waits = error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS;
        greeting.whyNot = QStringLiteral("cannot reach the session bus: ")
                          + QString::fromLocal8Bit(std::strerror(error));
        return greeting;
    }
    // The first bytes of every client: a NUL, then the request to
    // authenticate as this user. Any reply at all (OK, REJECTED) shows a bus
    // that is alive; small enough for the socket to take at once.
    const QByteArray uid = QByteArray::number(qulonglong(::getuid())).toHex();
    // The uid travels as the hex of its decimal digits: 1000 becomes 31303030.
    const QByteArray hello = QByteArray(1, '\0') + "AUTH EXTERNAL " + uid + "\r\n";
    if (::send(fd, hello.constData(), std::size_t(hello.size()), MSG_NOSIGNAL) != hello.size()) {
        ::close(fd);
        greeting.waits = true;
        greeting.whyNot = QStringLiteral("the session bus does not answer");
        return greeting;
    }
    greeting.fd = fd;
    return greeting;
}

QString SessionBusGate::EnvironmentAddress()
{
    return environmentAddress();
}

SessionBusGate::SessionBusGate(QObject* parent) : SessionBusGate(EnvironmentAddress(), parent)
{}

SessionBusGate::SessionBusGate(const QString& address, QObject* parent) : QObject(parent), m_address(address)
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(ReplyTimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this,
            [this] { finish(false, QStringLiteral("the session bus does not answer")); });
}

SessionBusGate::~SessionBusGate()
{
    closeSocket();
}

QByteArray SessionBusGate::SocketOf(const QString& address)
{
    // The first unix transport of the list that names a socket.
    for (const QString& entry : address.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!entry.startsWith(QLatin1String("unix:")))
            continue;
        // Split before unescaping, so that an escaped comma or semicolon stays part of the name.
        // "tcp:host=x;unix:path=/run/bus,guid=ab" skips the first entry and gives "/run/bus".
        for (const QString& pair : entry.mid(5).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (pair.startsWith(QLatin1String("path=")))
                return unescape(pair.mid(5));
            if (pair.startsWith(QLatin1String("abstract=")))
                return QByteArray(1, '\0') + unescape(pair.mid(9));
        }
    }
    return {};
}

void SessionBusGate::whenUsable(QObject* context, std::function<void(bool)> then)
{
    if (!m_asking && !m_answered && SocketOf(m_address).isEmpty())
        m_answered = true;  // nothing to wait for
    // A failure is repeated from memory until AskAgainAfterMs has passed: asked 10 s after one,
    // the caller gets false at once; after 31 s the bus is asked anew. In this branch `then` runs
    // before whenUsable() returns, so callers must have their state ready.
    if (m_answered && (*m_answered || !m_sinceFailure.hasExpired(AskAgainAfterMs))) {
        then(*m_answered);
        return;
    }
    m_waiters.push_back({context, std::move(then)});
    if (!m_asking)
        ask();
}

void SessionBusGate::ask()
{
    // Cleared so that callers who come while the question is open are queued instead of getting
    // the old failure.
    m_answered.reset();
    m_asking = true;
    const Greeting greeting = greetBus(SocketOf(m_address));
    // A socket that is missing or refuses counts as usable, since Qt would fail there without
    // waiting; a full backlog (EAGAIN) counts as not usable.
    if (greeting.fd < 0) {
        // Never from inside the caller's own question.
        QTimer::singleShot(0, this,
                           [this, greeting] { finish(!greeting.waits, greeting.waits ? greeting.whyNot : QString()); });
        return;
    }
    m_fd = greeting.fd;
    m_reply.clear();
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SessionBusGate::readReply);
    m_timeout.start();
}

bool SessionBusGate::AnswersWithin(const QString& address, int timeoutMs, QString& whyNot)
{
    const QByteArray socket = SocketOf(address);
    if (socket.isEmpty())
        return true;  // nothing to wait for
    const Greeting greeting = greetBus(socket);
    if (greeting.fd < 0) {
        whyNot = greeting.whyNot;
        return !greeting.waits;
    }
    QElapsedTimer clock;
    clock.start();
    bool answered = false;
    for (;;) {
        // Worked out anew each round, so retries share one budget: of 2000 ms with 1500 gone,
        // poll() gets 500. An interrupted poll() falls through to recv(), which finds nothing and
        // loops.
        const qint64 left = timeoutMs - clock.elapsed();
        pollfd watch{greeting.fd, POLLIN, 0};
        if (left <= 0 || ::poll(&watch, 1, int(left)) == 0)
            break;
        char byte = 0;
        const ssize_t n = ::recv(greeting.fd, &byte, 1, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // One byte proves the bus alive; 0 means it hung up.
        answered = n == 1;
        break;
    }
    ::close(greeting.fd);
    if (!answered)
        whyNot = QStringLiteral("the session bus does not answer");
    return answered;
}

void SessionBusGate::readReply()
{
    char buffer[256];
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n <= 0) {
        finish(false, QStringLiteral("the session bus closed the connection"));
        return;
    }
    // A stream may deliver the line in pieces, so they are gathered until its end has come; the
    // time-out keeps running meanwhile.
    m_reply.append(buffer, n);
    if (m_reply.contains("\r\n"))
        finish(true, QString());
}

void SessionBusGate::finish(bool answered, const QString& whyNot)
{
    // The result is stored before the waiters run, because they may call whyNot() or whenUsable()
    // again. The list is swapped out for the same reason: a waiter that queues a new question does
    // not disturb the loop.
    m_asking = false;
    m_timeout.stop();
    closeSocket();
    m_answered = answered;
    m_whyNot = whyNot;
    if (!answered)
        m_sinceFailure.start();
    for (Waiter& waiter : std::exchange(m_waiters, {}))
        if (waiter.context)
            waiter.then(answered);
}

void SessionBusGate::closeSocket()
{
    if (m_notifier) {
        // Disabled before its descriptor is closed, and deleted later because finish() can be
        // reached from the notifier's own signal.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_fd >= 0)
        ::close(m_fd);
    // Makes a second call harmless, such as the destructor's after finish().
    m_fd = -1;
}

}  // namespace co2

/*
 * Gives a test a D-Bus address whose far end either answers or stays silent. The constructor does
 * all the work, on a socket path inside a temporary directory, and sets the address as its last
 * step, so each early return leaves it empty with a reason stored. The destructor ends whatever
 * was made.
 */
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace co2::test {

// A session bus for one test: one that takes connections and never answers,
// a real dbus-daemon stopped with SIGSTOP or a bare socket that is listened
// on and never read, or a live dbus-daemon. `address` is empty when it could
// not be made (no dbus-daemon installed); whyNot() says why.
class TestSessionBus {
public:
    enum class Kind { StoppedDaemon, SocketNeverRead, LiveDaemon };

    explicit TestSessionBus(Kind kind) : m_path(m_dir.filePath(QStringLiteral("bus")))
    {
        // The bare socket needs no dbus-daemon, so this case comes before the search for one.
        if (kind == Kind::SocketNeverRead) {
            listenWithoutReading();
            return;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            m_whyNot = QStringLiteral("dbus-daemon is not installed (Debian package dbus-daemon)");
            return;
        }
        // With --nofork the daemon stays the very process started here, so processId() is the one
        // to signal. It prints its address to standard output, which is read below.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--address=unix:path=") + m_path, QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000)) {
            m_whyNot = QStringLiteral("dbus-daemon does not start");
            return;
        }
        // Waits for a whole line, at most 100 times 100 ms, about ten seconds.
        for (int i = 0; i < 100 && !m_daemon.canReadLine(); ++i)
            m_daemon.waitForReadyRead(100);
        const QString printed = QString::fromUtf8(m_daemon.readLine()).trimmed();
        if (printed.isEmpty()) {
            m_whyNot = QStringLiteral("dbus-daemon printed no address");
            return;
        }
        // Stopped only now, since a stopped daemon could not have printed its address. The kernel
        // still completes connections to its listening socket.
        if (kind == Kind::StoppedDaemon)
            ::kill(pid_t(m_daemon.processId()), SIGSTOP);
        address = printed;
    }
    ~TestSessionBus()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_daemon.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_daemon.processId()), SIGCONT);
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
    TestSessionBus(const TestSessionBus&) = delete;
    TestSessionBus& operator=(const TestSessionBus&) = delete;

    QString whyNot() const { return m_whyNot; }

    QString address;

private:
    void listenWithoutReading()
    {
        sockaddr_un name{};
        name.sun_family = AF_UNIX;
        const QByteArray path = m_path.toLocal8Bit();
        std::memcpy(name.sun_path, path.constData(), std::size_t(path.size()));
        // Nothing calls accept(): the kernel queues clients in the backlog, so they connect but
        // get no reply.
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<const sockaddr*>(&name), sizeof name) != 0
            || ::listen(m_fd, 16) != 0) {
            m_whyNot = QStringLiteral("cannot listen on %1").arg(m_path);
            return;
        }
        address = QStringLiteral("unix:path=") + m_path;
    }

    // Declared before m_path, which is built from it, and before m_daemon, so the directory
    // outlives the process.
    QTemporaryDir m_dir;
    QString m_path;
    QProcess m_daemon;
    int m_fd = -1;
    QString m_whyNot;
};

}  // namespace co2::test

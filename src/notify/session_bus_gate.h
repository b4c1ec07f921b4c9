#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace co2 {

// Whether the session bus may be used now, found out without waiting. Qt's
// own connection to the bus blocks the caller until the bus answers, for as
// long as a frozen bus takes to time out (a minute or more), and every later
// use of D-Bus in the process waits behind it. So before anything touches
// QDBusConnection::sessionBus(), the gate opens a socket of its own to the
// bus and asks it to begin the authentication that every client starts with;
// a bus that replies within the time-out is alive. Nothing here blocks.
//
// Addresses on unix sockets (path=, abstract=; the default
// $XDG_RUNTIME_DIR/bus) are asked. Without any address Qt fails at once,
// and others (tcp:, autolaunch:) cannot be asked cheaply: both count as
// usable at once, as before.
class SessionBusGate final : public QObject {
    Q_OBJECT
public:
    // How long the bus may take to reply.
    static constexpr int ReplyTimeoutMs = 2000;
    // A bus that did not answer is asked again only when wanted after this.
    static constexpr int AskAgainAfterMs = 30000;

    // `address`: a D-Bus address as DBUS_SESSION_BUS_ADDRESS holds it; the
    // default is the session bus of the environment.
    explicit SessionBusGate(QObject* parent = nullptr);
    SessionBusGate(const QString& address, QObject* parent);
    ~SessionBusGate() override;

    // Runs `then` with true once the bus has answered (or there is none to
    // wait for), with false when it did not answer in time; at once when
    // that is known. Runs nothing once `context` is gone.
    void whenUsable(QObject* context, std::function<void(bool usable)> then);

    // QDBusConnection::sessionBus() is known not to wait long.
    bool usable() const { return m_answered.value_or(false); }
    // Why the last question got no answer; empty otherwise.
    QString whyNot() const { return m_whyNot; }

    // The same question, waiting at most `timeoutMs`: for the start, before
    // anything in the process has touched the bus. True when the bus
    // answered or there is none to wait for.
    static bool AnswersWithin(const QString& address, int timeoutMs, QString& whyNot);
    // The session bus address of the environment ($DBUS_SESSION_BUS_ADDRESS,
    // else $XDG_RUNTIME_DIR/bus when there); empty when there is none.
    static QString EnvironmentAddress();

    // The unix socket an address names ("\0name" for an abstract one);
    // empty when it names none that can be asked.
    static QByteArray SocketOf(const QString& address);

private:
    struct Waiter {
        QPointer<QObject> context;
        std::function<void(bool)> then;
    };
    // A connection to the bus that has sent its greeting; fd -1 when none
    // could be made, `waits` telling a bus that holds up its callers.
    struct Greeting {
        int fd = -1;
        bool waits = false;
        QString whyNot;
    };
    static Greeting greetBus(const QByteArray& socketPath);
    void ask();
    void readReply();
    void finish(bool answered, const QString& whyNot);
    void closeSocket();

    QString m_address;
    int m_fd = -1;
    bool m_asking = false;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_timeout;
    QByteArray m_reply;
    std::optional<bool> m_answered;
    QElapsedTimer m_sinceFailure;
    QString m_whyNot;
    std::vector<Waiter> m_waiters;
};

}  // namespace co2

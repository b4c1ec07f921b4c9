#pragma once

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QString>
#include <optional>

#include "notify/air_notice_tracker.h"

namespace co2 {

class SessionBusGate;

// The "urgency" hint of a freedesktop notification.
enum class NoticeUrgency : unsigned char { Low = 0, Normal = 1, Critical = 2 };

// Shows notices through the freedesktop notification service
// (org.freedesktop.Notifications) on a D-Bus connection. Calls never block:
// each goes out asynchronously, and a notice asked for while one is on its
// way waits and goes out after it, so that it replaces the one shown
// instead of stacking beside it. Without a bus or a service nothing is shown
// and one line says why, once.
class DesktopNotifier final : public QObject {
    Q_OBJECT
public:
    // The session bus, taken only once the gate says it answers: connecting
    // to a frozen bus would hold the program.
    explicit DesktopNotifier(SessionBusGate& gate, QObject* parent = nullptr);
    explicit DesktopNotifier(const QDBusConnection& bus, QObject* parent = nullptr);
    ~DesktopNotifier() override;

    void send(const QString& summary, const QString& body, NoticeUrgency urgency);
    // A passed warning level: normal urgency for level 1 and the way back,
    // critical for level 2.
    void sendAirNotice(const AirNotice& notice, bool japanese);

    // Takes the program's notice off the screen, as the program ends: a
    // critical one would stay until dismissed, beside the next run's. Waits
    // for a notice still on its way (its id is needed) and for the service's
    // answer, each no longer than its time-out; notices waiting are dropped.
    void closeShownNotice();

    // The id the service gave the last notice shown; 0 before the first and
    // once it was closed (by the service, the user or closeShownNotice).
    quint32 shownId() const { return m_shownId; }
    bool callInFlight() const { return m_answer != nullptr; }

    // How long the service may take to answer.
    static constexpr int AnswerTimeoutMs = 5000;
    // How long the program's end waits for the service to close its notice.
    static constexpr int CloseTimeoutMs = 2000;

signals:
    // The service answered a call, or the call failed.
    void callEnded(bool shown);

private slots:
    // The service's NotificationClosed: a notice it no longer shows is not
    // replaced or closed again (its id may be given to another's notice).
    void noticeClosed(uint id, uint reason);

private:
    struct Notice {
        QString summary;
        QString body;
        NoticeUrgency urgency;
    };
    // Hears the service's NotificationClosed on the bus in use.
    void followClosures();
    void call(const Notice& notice);
    void takeAnswer(QDBusPendingCallWatcher& answer);
    void warnOnce(const QString& why);

    QDBusConnection m_bus;
    SessionBusGate* m_gate = nullptr;  // none: m_bus was given
    bool m_asking = false;
    quint32 m_shownId = 0;
    QDBusPendingCallWatcher* m_answer = nullptr;  // the call on its way
    bool m_warned = false;
    std::optional<Notice> m_waiting;
};

}  // namespace co2

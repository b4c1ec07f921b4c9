/*
 * Sends notices as asynchronous D-Bus calls to the desktop's notification service, one call at a
 * time. send() passes a notice to call(), or parks it in m_waiting while a call or the gate's
 * question is pending; the finished handler then sends the parked one. takeAnswer() keeps the id
 * the service returns, and the next call passes it back so that the new notice replaces the old.
 * With a gate, call() asks it first and takes the session bus once it agrees.
 */
#include "notify/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QVariantMap>

#include "notify/air_notice_texts.h"
#include "notify/session_bus_gate.h"

namespace co2 {

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

DesktopNotifier::DesktopNotifier(SessionBusGate& gate, QObject* parent)
    : QObject(parent), m_bus(QString()), m_gate(&gate)
{}

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus)
{
    followClosures();
}

void DesktopNotifier::followClosures()
{
    // The empty service name accepts the signal from any sender; noticeClosed() sorts them by id.
    if (m_bus.isConnected())
        m_bus.connect(QString(), Path, Interface, QStringLiteral("NotificationClosed"), this,
                      SLOT(noticeClosed(uint, uint)));
}

DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::send(const QString& summary, const QString& body, NoticeUrgency urgency)
{
    // With A, B and C sent in quick succession, A goes out, B is parked and C overwrites it, so
    // the service sees A and then C.
    const Notice notice{summary, body, urgency};
    if (m_answer || m_asking) {
        // Only the newest waits: it replaces whatever the one on its way shows.
        m_waiting = notice;
        return;
    }
    call(notice);
}

void DesktopNotifier::sendAirNotice(const AirNotice& notice, bool japanese)
{
    const AirNoticeText text = AirNoticeTextFor(notice, japanese);
    send(text.summary, text.body,
         notice.kind == AirNoticeKind::AboveLevel2 ? NoticeUrgency::Critical : NoticeUrgency::Normal);
}

void DesktopNotifier::call(const Notice& notice)
{
    if (m_gate && !m_bus.isConnected()) {
        // Set before asking, because the gate may run the callback inside whenUsable(); set
        // afterwards, the flag would stay true and later notices would only be parked.
        m_asking = true;
        m_gate->whenUsable(this, [this, notice](bool usable) {
            m_asking = false;
            if (usable) {
                m_gate = nullptr;  // from now on the bus Qt keeps
                m_bus = QDBusConnection::sessionBus();
                followClosures();
                call(notice);
                return;
            }
            warnOnce(m_gate->whyNot());
            emit callEnded(false);
            // Asked again, later, by the next notice.
            m_waiting.reset();
        });
        return;
    }
    if (!m_bus.isConnected()) {
        warnOnce(QStringLiteral("no session bus"));
        emit callEnded(false);
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(notice.urgency)));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("co2monitor"));
    // In the order of Notify's arguments: program, id to replace (0 for a new notice), icon,
    // summary, body, actions, hints, expiry. The integer types are part of the call's signature;
    // -1 leaves the expiry to the service.
    message << QStringLiteral("co2monitor") << m_shownId << QStringLiteral("co2monitor") << notice.summary
            << notice.body << QStringList() << hints << qint32(-1);
    m_answer = new QDBusPendingCallWatcher(m_bus.asyncCall(message, AnswerTimeoutMs), this);
    connect(m_answer, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        takeAnswer(*finished);
        if (m_waiting) {
            const Notice next = *m_waiting;
            m_waiting.reset();
            call(next);
        }
    });
}

void DesktopNotifier::takeAnswer(QDBusPendingCallWatcher& answer)
{
    // Deleted later, since this can run inside the watcher's own finished signal.
    answer.deleteLater();
    if (m_answer == &answer)
        m_answer = nullptr;
    // An error leaves m_shownId alone, so the next notice still replaces the one on screen.
    const QDBusPendingReply<quint32> reply = answer;
    if (reply.isError())
        warnOnce(reply.error().message().isEmpty() ? reply.error().name() : reply.error().message());
    else
        m_shownId = reply.value();
    emit callEnded(!reply.isError());
}

void DesktopNotifier::closeShownNotice()
{
    m_waiting.reset();
    if (m_answer) {
        QDBusPendingCallWatcher* answer = m_answer;
        // Without this the finished handler could take the same answer a second time.
        disconnect(answer, nullptr, this, nullptr);
        answer->waitForFinished();
        takeAnswer(*answer);
    }
    if (!m_shownId || !m_bus.isConnected())
        return;
    QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, Interface,
                                                          QStringLiteral("CloseNotification"));
    message << m_shownId;
    // Blocking, once, at the end: an asynchronous call could be lost with
    // the process. A notice the service already closed answers an error,
    // which changes nothing.
    m_bus.call(message, QDBus::Block, CloseTimeoutMs);
    m_shownId = 0;
}

void DesktopNotifier::noticeClosed(uint id, uint reason)
{
    (void)reason;
    // The signal may concern another program's notice, so an id that differs is ignored.
    if (id == m_shownId)
        m_shownId = 0;
}

void DesktopNotifier::warnOnce(const QString& why)
{
    if (m_warned)
        return;
    m_warned = true;
    qWarning().noquote() << "Desktop notices are not shown:" << why;
}

}  // namespace co2

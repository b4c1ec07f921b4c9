#include "window/status_notifier_host.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace co2 {

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");

// The name the toolkit registers this program's item under.
QString OwnItemPrefix()
{
    return QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(QCoreApplication::applicationPid());
}

}  // namespace

StatusNotifierHost::StatusNotifierHost(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus))
{
    auto* watcher = new QDBusServiceWatcher(WatcherService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &StatusNotifierHost::ask);
    m_bus.connect(WatcherService, WatcherPath, WatcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                  SLOT(ask()));
    m_bus.connect(WatcherService, WatcherPath, WatcherService, QStringLiteral("StatusNotifierHostUnregistered"), this,
                  SLOT(hostUnregistered()));
    m_bus.connect(WatcherService, WatcherPath, WatcherService, QStringLiteral("StatusNotifierItemRegistered"), this,
                  SLOT(itemRegistered(QString)));
    ask();
}

void StatusNotifierHost::itemRegistered(const QString& service)
{
    if (m_seen)
        return;
    if (service.startsWith(OwnItemPrefix())) {
        markSeen();
        return;
    }
    // The toolkit may register its item under its connection's unique
    // name: the bus says whose process that is.
    if (!service.startsWith(QLatin1Char(':')))
        return;
    QDBusMessage whose = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    whose.setArguments({service});
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(whose), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<uint> reply = *call;
        if (!reply.isError() && qint64(reply.value()) == QCoreApplication::applicationPid())
            markSeen();
    });
}

void StatusNotifierHost::markSeen()
{
    if (m_seen)
        return;
    m_seen = true;
    emit changed();
}

void StatusNotifierHost::ask()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        WatcherService, WatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({WatcherService, QStringLiteral("IsStatusNotifierHostRegistered")});
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // No watcher, or one that cannot say: no host to show the icon.
        setPresent(!reply.isError() && reply.value().variant().toBool());
    });
    // The icon's item may be registered already.
    get.setArguments({WatcherService, QStringLiteral("RegisteredStatusNotifierItems")});
    auto* items = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(items, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError())
            return;
        for (const QString& service : reply.value().variant().toStringList())
            itemRegistered(service);
    });
}

void StatusNotifierHost::hostUnregistered()
{
    // The watcher may know another host: it is asked again.
    setPresent(false);
    ask();
}

void StatusNotifierHost::setPresent(bool present)
{
    if (present == m_present)
        return;
    m_present = present;
    emit changed();
}

}  // namespace co2

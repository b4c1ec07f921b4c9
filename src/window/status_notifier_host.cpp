/*
 * Keeps a cached answer to whether a tray host is registered. Each watcher signal leads to a fresh
 * asynchronous property read, and every result passes through setPresent, which alone changes the
 * state and emits changed.
 */
#include "window/status_notifier_host.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace co2 {

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");

}  // namespace

StatusNotifierHost::StatusNotifierHost(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus))
{
    // Covers the watcher appearing, vanishing and being replaced; after it vanishes the query
    // fails, which counts as no host.
    auto* watcher = new QDBusServiceWatcher(WatcherService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &StatusNotifierHost::ask);
    // These slots are found by name at run time, so renaming one still compiles but breaks the
    // connection.
    m_bus.connect(WatcherService, WatcherPath, WatcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                  SLOT(ask()));
    m_bus.connect(WatcherService, WatcherPath, WatcherService, QStringLiteral("StatusNotifierHostUnregistered"), this,
                  SLOT(hostUnregistered()));
    // Asked after subscribing, so a change in between is not missed.
    ask();
}

void StatusNotifierHost::ask()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        WatcherService, WatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({WatcherService, QStringLiteral("IsStatusNotifierHostRegistered")});
    // As a child of this object, a pending call dies with it and its handler cannot run
    // afterwards.
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // No watcher, or one that cannot say: no host to show the icon.
        setPresent(!reply.isError() && reply.value().variant().toBool());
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
    // The first answer is announced even when it is false, the starting value, so listeners learn
    // that answered() now holds; a second false is silent.
    const bool first = !m_answered;
    m_answered = true;
    if (present == m_present && !first)
        return;
    m_present = present;
    emit changed();
}

}  // namespace co2

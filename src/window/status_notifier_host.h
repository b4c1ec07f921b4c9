#pragma once

#include <QDBusConnection>
#include <QObject>

namespace co2 {

// Whether a panel that shows icons over D-Bus (a StatusNotifierWatcher with
// a host) is there, followed through the watcher's signals. Qt can say so
// too, but each time it is asked it opens a connection of its own to the bus
// and waits there for two answers: asked every few seconds while the window
// hides, that is a connection and two blocking calls each time, and a frozen
// bus would hold the program. Asked here without waiting: the answers come
// in as events.
class StatusNotifierHost final : public QObject {
    Q_OBJECT
public:
    explicit StatusNotifierHost(QDBusConnection bus, QObject* parent = nullptr);

    // The watcher has listed this program's item, so the toolkit put the
    // icon on the D-Bus path; it keeps to that path for the program's life.
    // Until then the icon may be docked into an X tray, which a host that
    // comes later cannot show: a host alone tells nothing of the icon.
    bool seen() const { return m_seen; }
    bool present() const { return m_present; }

signals:
    void changed();

private slots:
    void ask();
    void hostUnregistered();
    void itemRegistered(const QString& service);

private:
    void setPresent(bool present);
    void markSeen();

    QDBusConnection m_bus;
    bool m_seen = false;
    bool m_present = false;
};

}  // namespace co2

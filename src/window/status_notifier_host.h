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

    // The watcher has answered at least once (or there is none to answer).
    bool answered() const { return m_answered; }
    bool present() const { return m_present; }

signals:
    void changed();

private slots:
    void ask();
    void hostUnregistered();

private:
    void setPresent(bool present);

    QDBusConnection m_bus;
    bool m_answered = false;
    bool m_present = false;
};

}  // namespace co2

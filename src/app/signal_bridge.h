#pragma once

#include <QObject>

class QSocketNotifier;

namespace co2 {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the GUI thread, so
// that a terminated program still runs its orderly shutdown, and ignores
// SIGPIPE for as long as it lives. Only the self-pipe write happens inside
// the signal handler.
class SignalBridge final : public QObject {
    Q_OBJECT
public:
    explicit SignalBridge(QObject* parent = nullptr);
    ~SignalBridge() override;

signals:
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace co2

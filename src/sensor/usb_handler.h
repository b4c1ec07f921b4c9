#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace co2 {

class HidBackend;

// Watches for HID devices coming and going and calls `deviceChanged` on the
// thread that created it (the GUI thread): for the system's devices through
// a udev monitor of hidraw add and remove events, for the simulated sensor
// through the backend's own events.
class TUSBhandler final : public QObject {
    Q_OBJECT

public:
    TUSBhandler(HidBackend& backend, std::function<void()> deviceChanged, QObject* parent = nullptr);
    ~TUSBhandler() override;

    // False when udev could not be asked (no netlink socket, say): device
    // changes then go unnoticed, which only silences the count message.
    bool watchingSystemDevices() const { return m_notifier != nullptr; }

private:
    void startMonitor();
    void receiveUdevEvents();

    HidBackend& m_backend;
    const std::function<void()> m_deviceChanged;
    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace co2

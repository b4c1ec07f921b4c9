#pragma once

#include <QByteArray>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace co2 {

class HidBackend;

// Where the system's device events come from: a descriptor the event loop
// watches, and the events waiting on it.
class DeviceEventSource {
public:
    virtual ~DeviceEventSource() = default;
    virtual int fd() const = 0;
    // The action of the next waiting event ("add", "remove", "bind" ...; empty
    // when it has none); nullopt when no event waits.
    virtual std::optional<QByteArray> next() = 0;
};

// hidraw events from a udev monitor; nullptr when udev cannot be asked (no
// netlink socket, say).
std::unique_ptr<DeviceEventSource> OpenUdevEventSource();

// Watches for HID devices coming and going and calls `deviceChanged` on the
// thread that created it (the GUI thread): for the system's devices through
// a udev monitor of hidraw add and remove events, for the simulated sensor
// through the backend's own events.
class TUSBhandler final : public QObject {
    Q_OBJECT

public:
    TUSBhandler(HidBackend& backend, std::function<void()> deviceChanged, QObject* parent = nullptr);
    // With the system's events taken from `events` instead of udev.
    TUSBhandler(HidBackend& backend, std::function<void()> deviceChanged, std::unique_ptr<DeviceEventSource> events,
                QObject* parent = nullptr);
    ~TUSBhandler() override;

    // False when udev could not be asked (no netlink socket, say): device
    // changes then go unnoticed, which only silences the count message.
    bool watchingSystemDevices() const { return m_notifier != nullptr; }

private:
    void watch(std::unique_ptr<DeviceEventSource> events);
    void receiveSystemEvents();

    HidBackend& m_backend;
    const std::function<void()> m_deviceChanged;
    std::unique_ptr<DeviceEventSource> m_events;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace co2

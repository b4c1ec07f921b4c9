#include "sensor/usb_handler.h"

#include <QSocketNotifier>
#include <cstring>
#include <libudev.h>

#include "sensor/hid_backend.h"

namespace co2 {

namespace {

// Events taken per wake-up; the notifier fires again while more wait.
constexpr int EventsPerWakeUp = 64;

}  // namespace

TUSBhandler::TUSBhandler(HidBackend& backend, std::function<void()> deviceChanged, QObject* parent)
    : QObject(parent), m_backend(backend), m_deviceChanged(std::move(deviceChanged))
{
    m_backend.setDeviceChangeListener(this, [this] { m_deviceChanged(); });
    if (m_backend.watchesSystemDevices())
        startMonitor();
}

TUSBhandler::~TUSBhandler()
{
    m_backend.setDeviceChangeListener(nullptr, {});
    m_notifier.reset();
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

void TUSBhandler::startMonitor()
{
    m_udev = udev_new();
    if (!m_udev)
        return;
    // "udev" rather than "kernel": the event comes after the rules have run,
    // so a newly plugged sensor already carries its access rights.
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor)
        return;
    if (udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr) < 0
        || udev_monitor_enable_receiving(m_monitor) < 0) {
        return;
    }
    const int fd = udev_monitor_get_fd(m_monitor);
    if (fd < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TUSBhandler::receiveUdevEvents);
}

void TUSBhandler::receiveUdevEvents()
{
    // One device can bring several events at once; one call covers them.
    bool changed = false;
    for (int i = 0; i < EventsPerWakeUp; ++i) {
        udev_device* device = udev_monitor_receive_device(m_monitor);
        if (!device)
            break;
        const char* action = udev_device_get_action(device);
        if (action && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0))
            changed = true;
        udev_device_unref(device);
    }
    if (changed)
        m_deviceChanged();
}

}  // namespace co2

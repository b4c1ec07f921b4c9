#include "sensor/usb_handler.h"

#include <QSocketNotifier>
#include <libudev.h>

#include "sensor/hid_backend.h"

namespace co2 {

namespace {

// Events taken per wake-up; the notifier fires again while more wait.
constexpr int EventsPerWakeUp = 64;

class UdevEventSource final : public DeviceEventSource {
public:
    UdevEventSource(udev* context, udev_monitor* monitor) : m_udev(context), m_monitor(monitor) {}
    ~UdevEventSource() override
    {
        udev_monitor_unref(m_monitor);
        udev_unref(m_udev);
    }
    UdevEventSource(const UdevEventSource&) = delete;
    UdevEventSource& operator=(const UdevEventSource&) = delete;

    int fd() const override { return udev_monitor_get_fd(m_monitor); }

    std::optional<QByteArray> next() override
    {
        udev_device* device = udev_monitor_receive_device(m_monitor);
        if (!device)
            return std::nullopt;
        const char* action = udev_device_get_action(device);
        QByteArray result(action ? action : "");
        udev_device_unref(device);
        return result;
    }

private:
    udev* m_udev;
    udev_monitor* m_monitor;
};

}  // namespace

std::unique_ptr<DeviceEventSource> OpenUdevEventSource()
{
    udev* context = udev_new();
    if (!context)
        return nullptr;
    // "udev" rather than "kernel": the event comes after the rules have run,
    // so a newly plugged sensor already carries its access rights.
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    if (!monitor) {
        udev_unref(context);
        return nullptr;
    }
    auto source = std::make_unique<UdevEventSource>(context, monitor);
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0
        || udev_monitor_enable_receiving(monitor) < 0 || source->fd() < 0) {
        return nullptr;
    }
    return source;
}

TUSBhandler::TUSBhandler(HidBackend& backend, std::function<void()> deviceChanged, QObject* parent)
    : QObject(parent), m_backend(backend), m_deviceChanged(std::move(deviceChanged))
{
    m_backend.setDeviceChangeListener(this, [this] { m_deviceChanged(); });
    if (m_backend.watchesSystemDevices())
        watch(OpenUdevEventSource());
}

TUSBhandler::TUSBhandler(HidBackend& backend, std::function<void()> deviceChanged,
                         std::unique_ptr<DeviceEventSource> events, QObject* parent)
    : QObject(parent), m_backend(backend), m_deviceChanged(std::move(deviceChanged))
{
    m_backend.setDeviceChangeListener(this, [this] { m_deviceChanged(); });
    watch(std::move(events));
}

TUSBhandler::~TUSBhandler()
{
    m_backend.setDeviceChangeListener(nullptr, {});
    m_notifier.reset();
}

void TUSBhandler::watch(std::unique_ptr<DeviceEventSource> events)
{
    if (!events)
        return;
    m_events = std::move(events);
    m_notifier = std::make_unique<QSocketNotifier>(m_events->fd(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TUSBhandler::receiveSystemEvents);
}

void TUSBhandler::receiveSystemEvents()
{
    // One device can bring several events at once; one call covers them.
    // Only a device coming or going changes the count: "bind", "change" and
    // the like do not.
    bool changed = false;
    for (int i = 0; i < EventsPerWakeUp; ++i) {
        const std::optional<QByteArray> action = m_events->next();
        if (!action)
            break;
        if (*action == "add" || *action == "remove")
            changed = true;
    }
    if (changed)
        m_deviceChanged();
}

}  // namespace co2

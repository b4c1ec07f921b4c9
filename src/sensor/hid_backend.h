#pragma once
// The one HID interface of the program. Two implementations: the hidraw
// devices through hidapi, and the simulated sensor.

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "sensor/hid_device_info.h"

class QObject;

namespace co2 {

// One input report without its report ID, zero-padded.
using HidReport = std::array<std::uint8_t, 64>;

// Why an opening failed, so the user can be told what to do.
enum class OpenFailure { None, NotFound, PermissionDenied };

// One open device; destroying it closes it.
class HidDevice {
public:
    virtual ~HidDevice() = default;
    // Waits, with no time bound, for one input report and copies at most
    // `length` bytes of it. Returns the number of bytes, 0 when wake() ended
    // the wait first, -1 when the device failed (unplugged, for example).
    virtual int read(std::uint8_t* data, std::size_t length) = 0;
    // Ends a read waiting in another thread; called when no read waits, it
    // ends the next one at once, so a wake just before a read is not lost.
    // Safe from any thread.
    virtual void wake() = 0;
    // Returns the number of bytes sent, -1 on failure. data[0] is the report ID.
    virtual int sendFeatureReport(const std::uint8_t* data, std::size_t length) = 0;
    // True when the device opened is this vendor's product: the path of an
    // earlier scan may name another device by now.
    virtual bool matches(std::uint16_t vendorId, std::uint16_t productId) const = 0;
};

struct HidOpenResult {
    std::unique_ptr<HidDevice> device;  // empty when the opening failed
    OpenFailure failure = OpenFailure::None;
};

class HidBackend {
public:
    virtual ~HidBackend() = default;
    // Every present HID interface, in enumeration order, identity filled in.
    virtual std::vector<HidDeviceInfo> enumerate() = 0;
    virtual HidOpenResult open(const QString& path) = 0;
    // True when the devices are the system's, whose changes udev reports.
    virtual bool watchesSystemDevices() const = 0;
    // For device changes the backend makes itself (the simulated sensor's
    // unplug and plug): `changed` is queued onto `context`'s thread. A null
    // context stops the calls.
    virtual void setDeviceChangeListener(QObject* context, std::function<void()> changed)
    {
        (void)context;
        (void)changed;
    }
};

}  // namespace co2

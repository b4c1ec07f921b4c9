#pragma once
// What the program knows of one HID device interface, and the table that a
// scan fills.

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace co2 {

class HidDevice;

inline constexpr std::uint16_t SensorVendorId = 0x04D9;
inline constexpr std::uint16_t SensorProductId = 0xA052;
// The USB device release numbers (binary-coded decimal) of the two models
// under that id; the frames, not the number, decide what is shown.
inline constexpr std::uint16_t FirstModelRelease = 0x0100;
inline constexpr std::uint16_t HumidityModelRelease = 0x0200;

inline constexpr int DeviceTableSize = 32;
// The table has room for 32, but a scan lists at most 31 interfaces.
inline constexpr int MaxListedDevices = 31;
// Paths and identity strings are kept to this many characters.
inline constexpr int MaxTextLength = 255;

struct HidDeviceInfo {
    QString path;
    // Input report length in bytes, report ID included; 0 when unknown.
    std::uint16_t reportLength = 0;
    // Set while the device is open. The reader thread holds a copy, so the
    // device is closed when the last of the two lets go (under the reader lock).
    std::shared_ptr<HidDevice> handle;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t versionNumber = 0;
    QString manufacturer;
    QString product;
    // "---" when the device gives none.
    QString serialNumber;
};

using DeviceTable = std::array<HidDeviceInfo, DeviceTableSize>;
// DeviceTable indices of the sensors, in table order; position + 1 is the
// sensor's USB number.
using SensorList = std::vector<std::uint8_t>;

void ResetDeviceInfo(HidDeviceInfo& info);
// What the device label says of an open sensor: "maker : product Ver<serial>",
// and for a release other than the first model's (and known) " (release
// 2.00)", so the first model's label stays as it always was.
QString DeviceLabelOf(const HidDeviceInfo& info);
bool IsSensor(const HidDeviceInfo& info);

// The first `length` characters of `text`, never splitting a surrogate pair.
QString CutText(const QString& text, int length = MaxTextLength);

inline QString NoSerialText()
{
    return QStringLiteral("---");
}

}  // namespace co2

/*
 * Clears a device record, releasing its handle, recognises the sensor by its ID pair and shortens
 * texts.
 */
#include "sensor/hid_device_info.h"

namespace co2 {

void ResetDeviceInfo(HidDeviceInfo& info)
{
    info = HidDeviceInfo{};
}

bool IsSensor(const HidDeviceInfo& info)
{
    return info.vendorId == SensorVendorId && info.productId == SensorProductId;
}

QString CutText(const QString& text, int length)
{
    if (text.size() <= length)
        return text;
    // With length 3 and a high surrogate at index 2, two units remain.
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

}  // namespace co2

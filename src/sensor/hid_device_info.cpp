/*
 * Resets, recognises, labels and shortens device records, keeping no state between calls.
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
    // With length 255, a high surrogate at index 254 has its partner outside the cut, so 254
    // characters remain.
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

QString DeviceLabelOf(const HidDeviceInfo& info)
{
    QString label = info.manufacturer + QStringLiteral(" : ") + info.product + QStringLiteral(" Ver")
                    + info.serialNumber;
    // Hex output shows the binary-coded decimal digits as they are: 0x0200 gives "2.00".
    if (info.versionNumber != 0 && info.versionNumber != FirstModelRelease)
        label += QStringLiteral(" (release %1.%2)")
                     .arg(info.versionNumber >> 8, 0, 16)
                     .arg(info.versionNumber & 0xFF, 2, 16, QLatin1Char('0'));
    return label;
}

}  // namespace co2

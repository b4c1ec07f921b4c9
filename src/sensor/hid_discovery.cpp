/*
 * Rebuilds the table from a fresh enumeration: old entries are cleared first, handles included,
 * then matching interfaces are packed from index 0 in the backend's order, and their number is
 * returned.
 */
#include "sensor/hid_discovery.h"

#include "sensor/hid_backend.h"

namespace co2 {

int EnumerateHidDevices(HidBackend& backend, DeviceTable& table, std::uint16_t vendorFilter,
                        std::uint16_t productFilter)
{
    for (HidDeviceInfo& entry : table)
        ResetDeviceInfo(entry);
    // Only two zeros mean no filter; a single zero must match an ID of 0.
    const bool takeAll = vendorFilter == 0 && productFilter == 0;
    int count = 0;
    for (HidDeviceInfo& found : backend.enumerate()) {
        // Counts entries kept, so filtered-out interfaces use up no room.
        if (count == MaxListedDevices)
            break;
        if (!takeAll && (found.vendorId != vendorFilter || found.productId != productFilter))
            continue;
        HidDeviceInfo& entry = table[static_cast<std::size_t>(count++)];
        entry = std::move(found);
        // A table entry is never open: opening is the sensor link's business.
        entry.handle.reset();
        entry.path = CutText(entry.path);
        entry.manufacturer = CutText(entry.manufacturer);
        entry.product = CutText(entry.product);
        entry.serialNumber = CutText(entry.serialNumber);
    }
    return count;
}

}  // namespace co2

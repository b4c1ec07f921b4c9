#pragma once

#include <cstdint>

#include "sensor/hid_device_info.h"

namespace co2 {

class HidBackend;

// Fills `table` with the present HID interfaces, at most 31 of them; filters
// 0 and 0 take every device, otherwise both IDs must equal the filters.
// Entries beyond the returned count are empty.
int EnumerateHidDevices(HidBackend& backend, DeviceTable& table, std::uint16_t vendorFilter,
                        std::uint16_t productFilter);

}  // namespace co2

#pragma once

#include "core/sensor_frame.h"

namespace co2 {

// What a sensor does to a plain frame before sending it: the exact inverse
// of DescrambleFrame with the build's constant and the given table.
SensorFrame ScrambleFrame(const SensorFrame& plain, const XorTable& xorTable);

}  // namespace co2

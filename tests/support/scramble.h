#pragma once

#include "core/sensor_frame.h"
#include "descramble_constant.h"

namespace co2::test {

// An encoder written independently of the descrambler: each of its steps
// undone in reverse order.
inline SensorFrame Scramble(const SensorFrame& plain, const XorTable& xorTable = {})
{
    SensorFrame t{};
    for (std::size_t i = 0; i < 8; ++i) {
        const std::uint8_t c = DescrambleConstant[i];
        t[i] = static_cast<std::uint8_t>(plain[i] + static_cast<std::uint8_t>((c << 4) | (c >> 4)));
    }
    SensorFrame f{};
    for (std::size_t i = 0; i < 8; ++i)  // rotate left by 3 bits
        f[i] = static_cast<std::uint8_t>((t[i] << 3) | (t[(i + 1) % 8] >> 5));
    for (std::size_t i = 0; i < 8; ++i)
        f[i] ^= xorTable[i];
    return SensorFrame{f[2], f[4], f[0], f[7], f[1], f[6], f[5], f[3]};
}

// A plain frame for an item and value, checksum included.
inline SensorFrame PlainFrame(std::uint8_t item, unsigned value)
{
    const auto hi = static_cast<std::uint8_t>(value >> 8);
    const auto lo = static_cast<std::uint8_t>(value & 0xFF);
    return SensorFrame{item, hi, lo, static_cast<std::uint8_t>(item + hi + lo), 0x0D, 0, 0, 0};
}

}  // namespace co2::test

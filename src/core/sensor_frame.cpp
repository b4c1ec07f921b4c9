/*
 * Checks sensor reports and turns scrambled ones into plain form. Validity looks at the last four
 * bytes only and the checksum at the first four, so a valid frame can still fail its checksum.
 * Descrambling works in place and reports no result, so a caller tests validity again afterwards.
 */
#include "core/sensor_frame.h"

#include <utility>

#include "descramble_constant.h"

namespace co2 {

bool FrameIsValid(const SensorFrame& frame)
{
    return frame[4] == 0x0D && frame[5] == 0 && frame[6] == 0 && frame[7] == 0;
}

bool FrameChecksumOk(const SensorFrame& frame)
{
    // The sum is an int and must be cut to 8 bits: 50 + FF + FF gives 24E, which is compared as
    // 4E.
    return static_cast<std::uint8_t>(frame[0] + frame[1] + frame[2]) == frame[3];
}

namespace descramble_steps {

void SwapPairs(SensorFrame& f)
{
    std::swap(f[0], f[2]);
    std::swap(f[1], f[4]);
    std::swap(f[3], f[7]);
    std::swap(f[5], f[6]);
}

void ApplyXor(SensorFrame& f, const XorTable& xorTable)
{
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] ^= xorTable[i];
}

void RotateRight3(SensorFrame& f)
{
    // The 8 bytes are one 64-bit number, byte 0 most significant; every byte
    // takes its top 3 bits from the low 3 bits of the byte before it.
    SensorFrame t{};
    for (std::size_t i = 0; i < f.size(); ++i) {
        const std::uint8_t previous = f[(i + f.size() - 1) % f.size()];
        t[i] = static_cast<std::uint8_t>((previous << 5) | (f[i] >> 3));
    }
    // Built in a copy because byte 0 needs the old byte 7.
    f = t;
}

void SubtractConstant(SensorFrame& f, const std::array<std::uint8_t, 8>& constant)
{
    for (std::size_t i = 0; i < f.size(); ++i) {
        const std::uint8_t c = constant[i];
        // Swaps the two halves of the byte: 0x12 becomes 0x21.
        const auto k = static_cast<std::uint8_t>((c << 4) | (c >> 4));
        f[i] = static_cast<std::uint8_t>(f[i] - k);
    }
}

}  // namespace descramble_steps

void DescrambleFrame(SensorFrame& frame, const XorTable& xorTable)
{
    using namespace descramble_steps;
    SwapPairs(frame);
    ApplyXor(frame, xorTable);
    RotateRight3(frame);
    SubtractConstant(frame, DescrambleConstant);
}

}  // namespace co2

#include "sensor/sensor_scrambler.h"

#include <bit>
#include <utility>

#include "descramble_constant.h"

namespace co2 {

SensorFrame ScrambleFrame(const SensorFrame& plain, const XorTable& xorTable)
{
    // The descrambler subtracts each constant byte with its nibbles swapped...
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const std::uint8_t c = DescrambleConstant[i];
        const auto added = static_cast<std::uint8_t>(plain[i] + ((c << 4) | (c >> 4)));
        bits = (bits << 8) | added;  // byte 0 most significant
    }
    // ...after rotating the 64-bit frame right by 3, so rotate it left here...
    bits = std::rotl(bits, 3);
    SensorFrame f{};
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<std::uint8_t>(bits >> (8 * (7 - i))) ^ xorTable[i];
    // ...and its byte swap exchanges pairs, which undoes itself.
    std::swap(f[0], f[2]);
    std::swap(f[1], f[4]);
    std::swap(f[3], f[7]);
    std::swap(f[5], f[6]);
    return f;
}

}  // namespace co2

#pragma once
// One 8-byte sensor report: item code, value high, value low, checksum,
// then the terminator 0D 00 00 00.

#include <array>
#include <cstdint>

namespace co2 {

using SensorFrame = std::array<std::uint8_t, 8>;
// Mixed into scrambled frames; set from the feature report at each opening.
using XorTable = std::array<std::uint8_t, 8>;

inline constexpr std::uint8_t ItemCo2 = 0x50;          // 'P'
inline constexpr std::uint8_t ItemTemperature = 0x42;  // 'B'
// Relative humidity in hundredths of a percent, from the model that has it.
inline constexpr std::uint8_t ItemHumidity = 0x41;  // 'A'

bool FrameIsValid(const SensorFrame& frame);
bool FrameChecksumOk(const SensorFrame& frame);
// Turns a scrambled frame into plain form, in place.
void DescrambleFrame(SensorFrame& frame, const XorTable& xorTable);

// The four steps of DescrambleFrame, exposed so each can be checked alone.
namespace descramble_steps {
void SwapPairs(SensorFrame& f);
void ApplyXor(SensorFrame& f, const XorTable& xorTable);
void RotateRight3(SensorFrame& f);
void SubtractConstant(SensorFrame& f, const std::array<std::uint8_t, 8>& constant);
}  // namespace descramble_steps

}  // namespace co2

#pragma once

#include <cstdint>

namespace co2 {

// The longest data time-out the tick can measure. The tick and the time since
// the last frame are unsigned 32-bit milliseconds that wrap after 49.7 days,
// and the check runs when the time-out is due, later while the program is
// busy. A limit near 2^32 ms could be stepped over by a late check, after
// which the difference wraps and the time-out never comes; half the range
// leaves 24.8 days in which a check sees it, and is as long as one timer
// can wait.
inline constexpr std::uint32_t LongestDataTimeoutMs = 0x8000'0000u;

// RetryTime seconds as milliseconds (0 to 6 the default), saturated instead of wrapped: 4294968 s
// must not become 704 ms.
std::uint32_t DataTimeoutMs(std::uint32_t retrySeconds);

// True when no valid frame has come since lastFrameTick for longer than the
// time-out. Computed unsigned, so a wrapped tick still gives the right age.
bool DataTimedOut(std::uint32_t nowTick, std::uint32_t lastFrameTick, std::uint32_t retrySeconds);

}  // namespace co2

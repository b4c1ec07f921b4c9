#include "core/clock.h"

#include <ctime>

namespace co2 {

std::uint32_t SystemClock::tickMs() const
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u
                  + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

}  // namespace co2

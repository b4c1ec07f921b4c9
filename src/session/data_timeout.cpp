/*
 * Turns the retry time into a capped limit and compares a frame's age with it.
 */
#include "session/data_timeout.h"

#include "settings/settings.h"

namespace co2 {

std::uint32_t DataTimeoutMs(std::uint32_t retrySeconds)
{
    retrySeconds = RetrySecondsInEffect(retrySeconds);
    // Tested before multiplying: from 2147483 s up the cap is returned.
    if (retrySeconds >= LongestDataTimeoutMs / 1000u)
        return LongestDataTimeoutMs;
    return retrySeconds * 1000u;
}

bool DataTimedOut(std::uint32_t nowTick, std::uint32_t lastFrameTick, std::uint32_t retrySeconds)
{
    return static_cast<std::uint32_t>(nowTick - lastFrameTick) > DataTimeoutMs(retrySeconds);
}

}  // namespace co2

/*
 * Sorts two warning levels and grades a ppm value against them.
 */
#include "core/alarm_band.h"

#include <utility>

namespace co2 {

WarningLevels OrderedLevels(std::int32_t first, std::int32_t second)
{
    if (second < first)
        std::swap(first, second);
    return WarningLevels{first, second};
}

AlarmBand BandOf(double ppm, const WarningLevels& levels)
{
    // With levels 800 and 1200, 1200 gives AboveLevel1 and 1201 AboveLevel2.
    if (ppm > levels.level2)
        return AlarmBand::AboveLevel2;
    if (ppm > levels.level1)
        return AlarmBand::AboveLevel1;
    return AlarmBand::Fine;
}

}  // namespace co2

#pragma once

#include <cstdint>

namespace co2 {

// The two warning levels in effect, in ppm, level1 never above level2: they
// are put in order where they are taken in (the settings file's load and the
// option dialog's OK), so that the lamp, the notices and the chart read one
// order whatever a hand-edited file holds.
struct WarningLevels {
    std::int32_t level1 = 0;
    std::int32_t level2 = 0;
    bool operator==(const WarningLevels&) const = default;
};

// The two levels with the lower one first.
WarningLevels OrderedLevels(std::int32_t first, std::int32_t second);

// Where a CO2 value stands against the warning levels; the lamp shows the
// band's colour.
enum class AlarmBand : std::uint8_t { Fine = 0, AboveLevel1 = 1, AboveLevel2 = 2 };

// Above level 2, else above level 1, else fine. Strictly above: a value at a
// level is still below it.
AlarmBand BandOf(double ppm, const WarningLevels& levels);

}  // namespace co2

#pragma once

#include <cstdint>
#include <optional>

#include "core/alarm_band.h"

namespace co2 {

enum class AirNoticeKind { AboveLevel1, AboveLevel2, FineAgain };

struct AirNotice {
    AirNoticeKind kind;
    int ppm;
    bool operator==(const AirNotice&) const = default;
};

struct AirNoticeRules {
    WarningLevels levels{1000, 1500};  // ppm, in order, the lamp's
    int hysteresis = 50;               // ppm below a level before the air counts as back under it
    int repeatMinutes = 10;            // least pause between two rise notices for one level
};

// Decides, reading by reading, when the air has passed a warning level. A
// rise into a band is told at once; a fall only once the value is a margin
// below the level, so that a value hovering at a level tells nothing more. A
// level is told again no sooner than the pause after its last notice, and
// "fine again" only follows a rise that was told.
class AirNoticeTracker {
public:
    // `reached` is the reading's band, the one its lamp shows; `ppm` its
    // value as shown. `tickMs` is the monotonic clock (wrapping 32-bit
    // milliseconds).
    std::optional<AirNotice> observe(AlarmBand reached, int ppm, const AirNoticeRules& rules, std::uint32_t tickMs);
    // The band the air counts as in now, the margin taken into account.
    AlarmBand band() const { return m_band; }

private:
    bool mayTell(AlarmBand band, const AirNoticeRules& rules, std::uint32_t tickMs) const;

    AlarmBand m_band = AlarmBand::Fine;
    bool m_riseTold = false;
    std::optional<std::uint32_t> m_lastTold[2];
};

}  // namespace co2

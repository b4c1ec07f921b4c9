#pragma once

#include <cstdint>
#include <optional>

namespace co2 {

enum class AirNoticeKind { AboveLevel1, AboveLevel2, FineAgain };

struct AirNotice {
    AirNoticeKind kind;
    int ppm;
    bool operator==(const AirNotice&) const = default;
};

struct AirNoticeRules {
    int level1 = 1000;       // ppm; above it the lamp turns yellow
    int level2 = 1500;       // ppm; above it the lamp turns red
    int hysteresis = 50;     // ppm below a level before the air counts as back under it
    int repeatMinutes = 10;  // least pause between two rise notices for one level
};

// Decides, reading by reading, when the air has passed a warning level. A
// rise above a level is told at once; a fall only once the value is a margin
// below it, so that a value hovering at a level tells nothing more. A level
// is told again no sooner than the pause after its last notice, and "fine
// again" only follows a rise that was told.
class AirNoticeTracker {
public:
    // `tickMs` is the monotonic clock (wrapping 32-bit milliseconds).
    std::optional<AirNotice> observe(int ppm, const AirNoticeRules& rules, std::uint32_t tickMs);
    // The band the air is in now: 0 fine, 1 above level 1, 2 above level 2.
    int band() const { return m_band; }

private:
    bool mayTell(int level, const AirNoticeRules& rules, std::uint32_t tickMs) const;

    int m_band = 0;
    bool m_riseTold = false;
    std::optional<std::uint32_t> m_lastTold[2];
};

}  // namespace co2

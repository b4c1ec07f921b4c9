#include "notify/air_notice_tracker.h"

#include <algorithm>

namespace co2 {

std::optional<AirNotice> AirNoticeTracker::observe(int ppm, const AirNoticeRules& rules, std::uint32_t tickMs)
{
    // Levels typed the wrong way round count in order, as the lamp takes them.
    const int level1 = std::min(rules.level1, rules.level2);
    const int level2 = std::max(rules.level1, rules.level2);
    const int margin = std::max(rules.hysteresis, 0);

    int band = m_band;
    if (ppm > level2)
        band = 2;
    else if (ppm > level1)
        band = std::max(band, 1);
    // Down only once clearly below: a value hovering at a level stays above it.
    if (band == 2 && ppm <= level2 - margin)
        band = ppm > level1 ? 1 : 0;
    if (band == 1 && ppm <= level1 - margin)
        band = 0;

    const int previous = m_band;
    m_band = band;
    if (band > previous) {
        if (!mayTell(band, rules, tickMs))
            return std::nullopt;
        m_lastTold[band - 1] = tickMs;
        m_riseTold = true;
        return AirNotice{band == 2 ? AirNoticeKind::AboveLevel2 : AirNoticeKind::AboveLevel1, ppm};
    }
    if (band == 0 && previous > 0 && m_riseTold) {
        m_riseTold = false;
        return AirNotice{AirNoticeKind::FineAgain, ppm};
    }
    return std::nullopt;
}

bool AirNoticeTracker::mayTell(int level, const AirNoticeRules& rules, std::uint32_t tickMs) const
{
    const std::optional<std::uint32_t>& last = m_lastTold[level - 1];
    if (!last)
        return true;
    const std::uint32_t pauseMs = std::uint32_t(std::max(rules.repeatMinutes, 0)) * 60000u;
    // Unsigned: the tick wraps.
    return std::uint32_t(tickMs - *last) >= pauseMs;
}

}  // namespace co2

#include "notify/air_notice_tracker.h"

#include <algorithm>

namespace co2 {

namespace {

// The slot of a level's last notice: level 1 first.
std::size_t lastToldIndex(AlarmBand band)
{
    return band == AlarmBand::AboveLevel2 ? 1 : 0;
}

}  // namespace

std::optional<AirNotice> AirNoticeTracker::observe(AlarmBand reached, int ppm, const AirNoticeRules& rules,
                                                   std::uint32_t tickMs)
{
    // In 64 bits: a level near the bottom of the range minus the margin.
    const std::int64_t margin = std::max(rules.hysteresis, 0);
    const auto clearlyBelow = [&](std::int32_t level) { return std::int64_t(ppm) <= std::int64_t(level) - margin; };

    AlarmBand band = std::max(m_band, reached);
    // Down only once clearly below: a value hovering at a level stays above it.
    if (band == AlarmBand::AboveLevel2 && reached < band && clearlyBelow(rules.levels.level2))
        band = reached;
    if (band == AlarmBand::AboveLevel1 && reached < band && clearlyBelow(rules.levels.level1))
        band = AlarmBand::Fine;

    const AlarmBand previous = m_band;
    m_band = band;
    if (band > previous) {
        if (!mayTell(band, rules, tickMs))
            return std::nullopt;
        m_lastTold[lastToldIndex(band)] = tickMs;
        m_riseTold = true;
        return AirNotice{band == AlarmBand::AboveLevel2 ? AirNoticeKind::AboveLevel2 : AirNoticeKind::AboveLevel1, ppm};
    }
    if (band == AlarmBand::Fine && previous != AlarmBand::Fine && m_riseTold) {
        m_riseTold = false;
        return AirNotice{AirNoticeKind::FineAgain, ppm};
    }
    return std::nullopt;
}

bool AirNoticeTracker::mayTell(AlarmBand band, const AirNoticeRules& rules, std::uint32_t tickMs) const
{
    const std::optional<std::uint32_t>& last = m_lastTold[lastToldIndex(band)];
    if (!last)
        return true;
    const std::uint32_t pauseMs = std::uint32_t(std::max(rules.repeatMinutes, 0)) * 60000u;
    // Unsigned: the tick wraps.
    return std::uint32_t(tickMs - *last) >= pauseMs;
}

}  // namespace co2

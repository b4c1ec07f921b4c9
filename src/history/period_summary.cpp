#include "history/period_summary.h"

#include <array>
#include <new>
#include <sys/mman.h>

namespace co2 {

namespace {

constexpr qint64 DayMs = 24 * 3600 * 1000LL;
constexpr int PeriodSeconds = static_cast<int>(PeriodSummary::LengthMs / 1000);
constexpr int PeriodsADay = static_cast<int>(DayMs / PeriodSummary::LengthMs);

// Floor division: readings before 1970 lie at negative periods.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

HistoryPoint pointOf(const PeriodSummary& m, std::uint32_t second, std::int16_t co2, std::int16_t tenths,
                     bool fahrenheit)
{
    return {m.startMsecs() + qint64{second} * 1000, co2, tenths,
            fahrenheit ? HistoryPoint::Fahrenheit : std::uint8_t{0}};
}

// Temperatures compare in one unit: the conversion keeps their order.
double celsiusOf(std::int16_t tenths, bool fahrenheit)
{
    return fahrenheit ? (tenths / 10.0 - 32.0) * 5.0 / 9.0 : tenths / 10.0;
}

// Of two equal extremes the earlier one stays: the chart keeps the first.
void combine(PeriodSummary& s, const PeriodSummary& m)
{
    if (m.hasCo2()) {
        const bool had = s.hasCo2();
        if (!had || m.co2Low < s.co2Low || (m.co2Low == s.co2Low && m.co2LowSecond < s.co2LowSecond)) {
            s.co2Low = m.co2Low;
            s.co2LowSecond = m.co2LowSecond;
        }
        if (!had || m.co2High > s.co2High || (m.co2High == s.co2High && m.co2HighSecond < s.co2HighSecond)) {
            s.co2High = m.co2High;
            s.co2HighSecond = m.co2HighSecond;
        }
    }
    const double mLow = celsiusOf(m.tenthsLow, (m.flags & PeriodSummary::LowFahrenheit) != 0);
    const double sLow = celsiusOf(s.tenthsLow, (s.flags & PeriodSummary::LowFahrenheit) != 0);
    if (mLow < sLow || (mLow == sLow && m.tenthsLowSecond < s.tenthsLowSecond)) {
        s.tenthsLow = m.tenthsLow;
        s.tenthsLowSecond = m.tenthsLowSecond;
        s.flags = (s.flags & PeriodSummary::HighFahrenheit) | (m.flags & PeriodSummary::LowFahrenheit);
    }
    const double mHigh = celsiusOf(m.tenthsHigh, (m.flags & PeriodSummary::HighFahrenheit) != 0);
    const double sHigh = celsiusOf(s.tenthsHigh, (s.flags & PeriodSummary::HighFahrenheit) != 0);
    if (mHigh > sHigh || (mHigh == sHigh && m.tenthsHighSecond < s.tenthsHighSecond)) {
        s.tenthsHigh = m.tenthsHigh;
        s.tenthsHighSecond = m.tenthsHighSecond;
        s.flags = (s.flags & PeriodSummary::LowFahrenheit) | (m.flags & PeriodSummary::HighFahrenheit);
    }
}

}  // namespace

static_assert(sizeof(PeriodSummary) == 20);
static_assert(PeriodSeconds < 512 && DayMs % PeriodSummary::LengthMs == 0);
constexpr std::uint32_t PeriodSecondsCount = PeriodSeconds;

HistoryPoint PeriodSummary::co2LowPoint() const
{
    return pointOf(*this, co2LowSecond, co2Low, tenthsLow, (flags & LowFahrenheit) != 0);
}

HistoryPoint PeriodSummary::co2HighPoint() const
{
    return pointOf(*this, co2HighSecond, co2High, tenthsHigh, (flags & HighFahrenheit) != 0);
}

HistoryPoint PeriodSummary::temperatureLowPoint() const
{
    return pointOf(*this, tenthsLowSecond, HistoryPoint::NoCo2, tenthsLow, (flags & LowFahrenheit) != 0);
}

HistoryPoint PeriodSummary::temperatureHighPoint() const
{
    return pointOf(*this, tenthsHighSecond, HistoryPoint::NoCo2, tenthsHigh, (flags & HighFahrenheit) != 0);
}

// One day while it is built: its periods, and of each the first and the
// last second a reading came at, which tell whether two saves' readings of
// it are the same ones.
struct PeriodSummaryBuilder::Day {
    std::array<PeriodSummary, PeriodsADay> periods{};
    std::array<std::uint16_t, PeriodsADay> first{};
    std::array<std::uint16_t, PeriodsADay> last{};

    // Another save's readings of a period: where their seconds overlap this
    // one's they are the same readings (saves of one log hold the same
    // ones, and a save holds every reading of its stretch), so the period
    // counts the larger number; apart, both count.
    void take(std::size_t i, const PeriodSummary& m, std::uint16_t from, std::uint16_t to)
    {
        PeriodSummary& s = periods[i];
        if (s.readings == 0) {
            s = m;
            first[i] = from;
            last[i] = to;
            return;
        }
        const bool apart = to < first[i] || from > last[i];
        const std::uint32_t count = apart ? s.readings + m.readings : std::max<std::uint32_t>(s.readings, m.readings);
        combine(s, m);
        s.readings = std::min<std::uint32_t>(count, PeriodSecondsCount);
        first[i] = std::min(first[i], from);
        last[i] = std::max(last[i], to);
    }
};

// A day's periods are pages of their own, given back to the system when the
// day is let go: freed to the allocator, a year of days would stay resident
// beside the summaries made of them.
PeriodSummaryBuilder::DayPointer PeriodSummaryBuilder::newDay()
{
    void* pages = ::mmap(nullptr, sizeof(Day), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    return DayPointer(new (pages) Day);
}

void PeriodSummaryBuilder::DayRelease::operator()(Day* day) const
{
    day->~Day();
    ::munmap(day, sizeof(Day));
}

PeriodSummaryBuilder::PeriodSummaryBuilder() = default;
PeriodSummaryBuilder::~PeriodSummaryBuilder() = default;
PeriodSummaryBuilder::PeriodSummaryBuilder(PeriodSummaryBuilder&&) noexcept = default;
PeriodSummaryBuilder& PeriodSummaryBuilder::operator=(PeriodSummaryBuilder&&) noexcept = default;

PeriodSummaryBuilder::Day& PeriodSummaryBuilder::dayOf(qint64 day)
{
    if (!m_last || day != m_lastDay) {
        DayPointer& at = m_days[day];
        if (!at)
            at = newDay();
        m_last = at.get();
        m_lastDay = day;
    }
    return *m_last;
}

void PeriodSummaryBuilder::add(const HistoryPoint& p)
{
    const qint64 day = floorDiv(p.msecs, DayMs);
    const auto secondOfDay = static_cast<int>((p.msecs - day * DayMs) / 1000);
    const auto i = static_cast<std::size_t>(secondOfDay / PeriodSeconds);
    const auto second = static_cast<std::uint16_t>(secondOfDay % PeriodSeconds);
    PeriodSummary one;
    one.period = static_cast<std::int32_t>(day * PeriodsADay + static_cast<qint64>(i));
    one.co2Low = one.co2High = p.co2;
    one.tenthsLow = one.tenthsHigh = p.tenths;
    one.co2LowSecond = one.co2HighSecond = one.tenthsLowSecond = one.tenthsHighSecond = second;
    one.flags = p.fahrenheit() ? (PeriodSummary::LowFahrenheit | PeriodSummary::HighFahrenheit) : 0u;
    one.readings = 1;
    Day& d = dayOf(day);
    PeriodSummary& s = d.periods[i];
    if (s.readings == 0) {
        d.take(i, one, second, second);
        return;
    }
    // One save's readings come in time order: one in the second of the one
    // before it is another reading of that second, and counts once.
    const bool sameSecond = second == d.last[i];
    combine(s, one);
    if (!sameSecond && s.readings < PeriodSecondsCount)
        s.readings = s.readings + 1;
    d.first[i] = std::min(d.first[i], second);
    d.last[i] = std::max(d.last[i], second);
}

void PeriodSummaryBuilder::absorb(PeriodSummaryBuilder&& other)
{
    for (auto& [day, theirs] : other.m_days) {
        DayPointer& ours = m_days[day];
        if (!ours) {
            ours = std::move(theirs);
            continue;
        }
        for (std::size_t i = 0; i < theirs->periods.size(); ++i)
            if (const PeriodSummary& m = theirs->periods[i]; m.readings != 0)
                ours->take(i, m, theirs->first[i], theirs->last[i]);
    }
    other.m_days.clear();
    other.m_last = nullptr;
    m_last = nullptr;
}

std::vector<PeriodSummary> PeriodSummaryBuilder::finish()
{
    std::size_t count = 0;
    for (const auto& [day, block] : m_days)
        for (const PeriodSummary& m : block->periods)
            count += m.readings != 0;
    std::vector<PeriodSummary> out;
    out.reserve(count);
    // Each day is let go once copied: the builder's days and the summaries
    // are never both held whole.
    for (auto it = m_days.begin(); it != m_days.end(); it = m_days.erase(it))
        for (const PeriodSummary& m : it->second->periods)
            if (m.readings != 0)
                out.push_back(m);
    m_last = nullptr;
    return out;
}

qint64 SummarizedReadings(std::span<const PeriodSummary> periods)
{
    qint64 n = 0;
    for (const PeriodSummary& m : periods)
        n += m.readings;
    return n;
}

}  // namespace co2

/*
 * Condenses CO2 and temperature readings into one 16-byte record per minute and turns the extremes
 * of such a record back into chart points. Each reading becomes a one-reading summary that is
 * merged into the slot of its minute, and slots are grouped into days that are allocated when
 * first touched. Absorbing another builder uses the same merge, so both paths follow the same
 * rules for ties and units. Reading counts exist only as bit masks until finish() writes them into
 * the records and empties the builder.
 */
#include "history/minute_summary.h"

#include <array>
#include <bit>
#include <new>
#include <sys/mman.h>

namespace co2 {

namespace {

constexpr qint64 MinutesADay = 24 * 60;

// Floor division: readings before 1970 have negative minutes.
qint64 floorDiv(qint64 a, qint64 b)
{
    // Plain division rounds toward zero, so one is taken off when there is a remainder and the
    // signs differ: -1 / 60000 gives 0, corrected to -1.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

HistoryPoint pointOf(const MinuteSummary& m, std::uint32_t second, std::int16_t co2, std::int16_t tenths,
                     bool fahrenheit)
{
    return {m.startMsecs() + qint64{second} * 1000, co2, tenths,
            fahrenheit ? HistoryPoint::Fahrenheit : std::uint8_t{0}};
}

// Temperatures compare in one unit: the conversion keeps their order.
double celsiusOf(std::int16_t tenths, bool fahrenheit)
{
    // 770 tenths in Fahrenheit give 25.0 and so tie with 250 tenths in Celsius.
    return fahrenheit ? (tenths / 10.0 - 32.0) * 5.0 / 9.0 : tenths / 10.0;
}

}  // namespace

// Four bytes of minute, eight of values and 32 bits of packed fields; a wider bit field would
// spill into another word.
static_assert(sizeof(MinuteSummary) == 16);

HistoryPoint MinuteSummary::co2LowPoint() const
{
    // The temperature passed along is the minute's lowest, not necessarily the one read at
    // co2LowSecond.
    return pointOf(*this, co2LowSecond, co2Low, tenthsLow, (flags & LowFahrenheit) != 0);
}

HistoryPoint MinuteSummary::co2HighPoint() const
{
    return pointOf(*this, co2HighSecond, co2High, tenthsHigh, (flags & HighFahrenheit) != 0);
}

HistoryPoint MinuteSummary::temperatureLowPoint() const
{
    return pointOf(*this, tenthsLowSecond, HistoryPoint::NoCo2, tenthsLow, (flags & LowFahrenheit) != 0);
}

HistoryPoint MinuteSummary::temperatureHighPoint() const
{
    return pointOf(*this, tenthsHighSecond, HistoryPoint::NoCo2, tenthsHigh, (flags & HighFahrenheit) != 0);
}

// One minute while it is built: which seconds hold a reading, so that a
// reading read again from another file does not count twice.
struct MinuteSummaryBuilder::Slot {
    // Bit n stands for second n of the minute, so 0 to 59 fit; zero marks a slot without readings.
    std::uint64_t seconds = 0;
    MinuteSummary summary;

    // Which of two values at two seconds comes first in time wins a tie:
    // the chart keeps the first of equal extremes.
    static bool before(std::uint32_t a, std::uint32_t b) { return a < b; }

    // Merges a single reading or a whole minute from another builder; mask holds the seconds that
    // m covers.
    void take(const MinuteSummary& m, std::uint64_t mask)
    {
        MinuteSummary& s = summary;
        // The default temperatures of 0 are no readings and must not compete as extremes, so the
        // first summary is copied whole, its minute included.
        if (seconds == 0) {
            s = m;
            seconds = mask;
            return;
        }
        if (m.hasCo2()) {
            // Asked before co2Low changes, since hasCo2() looks at co2Low: asked later, it would
            // let co2High be compared with NoCo2.
            const bool had = s.hasCo2();
            if (!had || m.co2Low < s.co2Low || (m.co2Low == s.co2Low && before(m.co2LowSecond, s.co2LowSecond))) {
                s.co2Low = m.co2Low;
                s.co2LowSecond = m.co2LowSecond;
            }
            if (!had || m.co2High > s.co2High || (m.co2High == s.co2High && before(m.co2HighSecond, s.co2HighSecond))) {
                s.co2High = m.co2High;
                s.co2HighSecond = m.co2HighSecond;
            }
        }
        const bool mLowF = (m.flags & MinuteSummary::LowFahrenheit) != 0;
        const bool sLowF = (s.flags & MinuteSummary::LowFahrenheit) != 0;
        const double mLow = celsiusOf(m.tenthsLow, mLowF), sLow = celsiusOf(s.tenthsLow, sLowF);
        if (mLow < sLow || (mLow == sLow && before(m.tenthsLowSecond, s.tenthsLowSecond))) {
            s.tenthsLow = m.tenthsLow;
            s.tenthsLowSecond = m.tenthsLowSecond;
            // Only the unit of the low value changes, as the high one may come from a reading in
            // the other unit: flags 3 merged with a Celsius low become 2.
            s.flags = (s.flags & ~MinuteSummary::LowFahrenheit & 3u) | (m.flags & MinuteSummary::LowFahrenheit);
        }
        const bool mHighF = (m.flags & MinuteSummary::HighFahrenheit) != 0;
        const bool sHighF = (s.flags & MinuteSummary::HighFahrenheit) != 0;
        const double mHigh = celsiusOf(m.tenthsHigh, mHighF), sHigh = celsiusOf(s.tenthsHigh, sHighF);
        if (mHigh > sHigh || (mHigh == sHigh && before(m.tenthsHighSecond, s.tenthsHighSecond))) {
            s.tenthsHigh = m.tenthsHigh;
            s.tenthsHighSecond = m.tenthsHighSecond;
            s.flags = (s.flags & ~MinuteSummary::HighFahrenheit & 3u) | (m.flags & MinuteSummary::HighFahrenheit);
        }
        seconds |= mask;
    }
};

// One slot for each of the 1440 minutes, used or not, so a minute is found by its index alone.
struct MinuteSummaryBuilder::Day {
    std::array<Slot, MinutesADay> slots;
};

// A day's slots are pages of their own, given back to the system when the
// day is let go: freed to the allocator, a year of days would stay resident
// beside the summaries made of them.
MinuteSummaryBuilder::DayPointer MinuteSummaryBuilder::newDay()
{
    void* pages = ::mmap(nullptr, sizeof(Day), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    return DayPointer(new (pages) Day);
}

void MinuteSummaryBuilder::DayRelease::operator()(Day* day) const
{
    // The object was built in mapped pages, so it is destroyed by hand and unmapped with the size
    // newDay() asked for.
    day->~Day();
    ::munmap(day, sizeof(Day));
}

MinuteSummaryBuilder::MinuteSummaryBuilder() = default;
MinuteSummaryBuilder::~MinuteSummaryBuilder() = default;
MinuteSummaryBuilder::MinuteSummaryBuilder(MinuteSummaryBuilder&&) noexcept = default;
MinuteSummaryBuilder& MinuteSummaryBuilder::operator=(MinuteSummaryBuilder&&) noexcept = default;

MinuteSummaryBuilder::Slot& MinuteSummaryBuilder::slotFor(qint64 minute)
{
    const qint64 day = floorDiv(minute, MinutesADay);
    // Consecutive readings of one day skip the map lookup. The pointer stays good while the map
    // grows, because the map holds only pointers to the days.
    if (!m_last || day != m_lastDay) {
        DayPointer& at = m_days[day];
        if (!at)
            at = newDay();
        m_last = at.get();
        m_lastDay = day;
    }
    // Minute -1 lies in day -1 and gets index -1 + 1440 = 1439, the last of that day.
    return m_last->slots[static_cast<std::size_t>(minute - day * MinutesADay)];
}

void MinuteSummaryBuilder::add(const HistoryPoint& p)
{
    const qint64 minute = floorDiv(p.msecs, 60000);
    // Always 0 to 59, before 1970 too, because minute was rounded down: -1 ms is in minute -1 and
    // gives (60000 - 1) / 1000 = 59.
    const auto second = static_cast<std::uint8_t>((p.msecs - minute * 60000) / 1000);
    MinuteSummary one;
    one.minute = static_cast<std::int32_t>(minute);
    one.co2Low = one.co2High = p.co2;
    one.tenthsLow = one.tenthsHigh = p.tenths;
    one.co2LowSecond = one.co2HighSecond = one.tenthsLowSecond = one.tenthsHighSecond = second;
    one.flags = p.fahrenheit() ? (MinuteSummary::LowFahrenheit | MinuteSummary::HighFahrenheit) : 0u;
    slotFor(minute).take(one, std::uint64_t{1} << second);
}

void MinuteSummaryBuilder::absorb(MinuteSummaryBuilder&& other)
{
    for (auto& [day, theirs] : other.m_days) {
        DayPointer& ours = m_days[day];
        // A day this builder lacks is taken over as it is, without copying; only days both hold
        // are merged slot by slot.
        if (!ours) {
            ours = std::move(theirs);
            continue;
        }
        for (std::size_t i = 0; i < theirs->slots.size(); ++i)
            if (const Slot& slot = theirs->slots[i]; slot.seconds != 0)
                ours->slots[i].take(slot.summary, slot.seconds);
    }
    other.m_days.clear();
    // The day it points to now belongs to this builder or has just been unmapped, so a later add()
    // to other must look its day up again.
    other.m_last = nullptr;
    m_last = nullptr;
}

std::vector<MinuteSummary> MinuteSummaryBuilder::finish()
{
    // Counted first so that the vector is allocated once at its final size and never regrows while
    // days are still held.
    std::size_t count = 0;
    for (const auto& [day, block] : m_days)
        for (const Slot& slot : block->slots)
            count += slot.seconds != 0;
    std::vector<MinuteSummary> out;
    out.reserve(count);
    // Each day is let go once copied: the builder's days and the summaries
    // are never both held whole.
    for (auto it = m_days.begin(); it != m_days.end(); it = m_days.erase(it))
        for (Slot& slot : it->second->slots)
            if (slot.seconds != 0) {
                // Readings at seconds 5, 5 and 10 set two bits and count as 2; the largest count,
                // 60, fits the six-bit field.
                slot.summary.readings = static_cast<std::uint32_t>(std::popcount(slot.seconds));
                out.push_back(slot.summary);
            }
    m_last = nullptr;
    return out;
}

qint64 SummarizedReadings(std::span<const MinuteSummary> minutes)
{
    qint64 n = 0;
    for (const MinuteSummary& m : minutes)
        n += m.readings;
    return n;
}

}  // namespace co2

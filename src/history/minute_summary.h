#pragma once

#include <QtGlobal>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "history/history_point.h"

namespace co2 {

// The readings of one minute, as the chart needs them to draw a long span:
// its lowest and highest CO2 value and temperature, each with the second it
// came at, so that a spike keeps its place at any zoom. A year of readings
// every 5 s is 6.3 million points but only half a million of these.
// Summaries are of whole seconds: two readings in one second count once.
struct MinuteSummary {
    std::int32_t minute = 0;                    // msecs since the epoch / 60000
    std::int16_t co2Low = HistoryPoint::NoCo2;  // NoCo2: no CO2 value that minute
    std::int16_t co2High = HistoryPoint::NoCo2;
    std::int16_t tenthsLow = 0;  // in the unit `flags` says for each
    std::int16_t tenthsHigh = 0;
    // Packed, so that a year of minutes takes 8 MB: the seconds of the
    // extremes, the units of the two temperatures, and how many seconds of
    // the minute hold a reading.
    std::uint32_t co2LowSecond : 6 = 0;
    std::uint32_t co2HighSecond : 6 = 0;
    std::uint32_t tenthsLowSecond : 6 = 0;
    std::uint32_t tenthsHighSecond : 6 = 0;
    std::uint32_t flags : 2 = 0;
    std::uint32_t readings : 6 = 0;

    static constexpr std::uint8_t LowFahrenheit = 1;
    static constexpr std::uint8_t HighFahrenheit = 2;

    qint64 startMsecs() const { return qint64{minute} * 60000; }
    bool hasCo2() const { return co2Low != HistoryPoint::NoCo2; }
    // The lowest and the highest reading as points (CO2 and temperature on
    // their own: the lowest CO2 need not come with the lowest temperature).
    HistoryPoint co2LowPoint() const;
    HistoryPoint co2HighPoint() const;
    HistoryPoint temperatureLowPoint() const;
    HistoryPoint temperatureHighPoint() const;
};

// Builds the summaries of many readings in any order, from one file or
// several: a minute read twice (saves overlap) counts each second once.
// Plain, so that each loading thread can build its own and hand it on.
class MinuteSummaryBuilder {
public:
    MinuteSummaryBuilder();
    ~MinuteSummaryBuilder();
    MinuteSummaryBuilder(MinuteSummaryBuilder&&) noexcept;
    MinuteSummaryBuilder& operator=(MinuteSummaryBuilder&&) noexcept;

    void add(const HistoryPoint& point);
    // Takes in another builder's minutes, leaving it empty.
    void absorb(MinuteSummaryBuilder&& other);
    bool empty() const { return m_days.empty(); }
    // The minutes that hold readings, oldest first; the builder is left empty.
    std::vector<MinuteSummary> finish();

private:
    struct Slot;
    struct Day;
    struct DayRelease {
        void operator()(Day* day) const;
    };
    using DayPointer = std::unique_ptr<Day, DayRelease>;
    static DayPointer newDay();
    Slot& slotFor(qint64 minute);

    std::map<qint64, DayPointer> m_days;  // by day since the epoch (UTC)
    qint64 m_lastDay = 0;
    Day* m_last = nullptr;  // readings come mostly in order: the day of the last one
};

// The number of readings the summaries stand for.
qint64 SummarizedReadings(std::span<const MinuteSummary> minutes);

}  // namespace co2

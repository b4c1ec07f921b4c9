#pragma once

#include <QtGlobal>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "history/history_point.h"

namespace co2 {

// The readings of five minutes, as the chart needs them to draw a span of
// weeks or more: the lowest and highest CO2 value and temperature, each
// with the second it came at, so that a spike keeps its place at any zoom.
// A year of readings every 5 s is 6.3 million points but only 105,000 of
// these. Summaries count seconds: two readings in one second count once.
struct PeriodSummary {
    static constexpr qint64 LengthMs = 5 * 60 * 1000;
    static constexpr std::uint32_t LowFahrenheit = 1;
    static constexpr std::uint32_t HighFahrenheit = 2;

    std::int32_t period = 0;                    // msecs since the epoch / LengthMs
    std::int16_t co2Low = HistoryPoint::NoCo2;  // NoCo2: no CO2 value in the period
    std::int16_t co2High = HistoryPoint::NoCo2;
    std::int16_t tenthsLow = 0;  // in the unit `flags` says for each
    std::int16_t tenthsHigh = 0;
    // Packed, so that a year of them takes 2 MB: the seconds of the
    // extremes in the period, the units of the two temperatures, and how
    // many seconds of the period hold a reading.
    std::uint32_t co2LowSecond : 9 = 0;
    std::uint32_t co2HighSecond : 9 = 0;
    std::uint32_t tenthsLowSecond : 9 = 0;
    std::uint32_t flags : 2 = 0;
    std::uint32_t tenthsHighSecond : 9 = 0;
    std::uint32_t readings : 9 = 0;

    qint64 startMsecs() const { return qint64{period} * LengthMs; }
    qint64 lastMsecs() const { return startMsecs() + LengthMs - 1; }
    bool hasCo2() const { return co2Low != HistoryPoint::NoCo2; }
    // The lowest and the highest reading as points (CO2 and temperature on
    // their own: the lowest CO2 need not come with the lowest temperature).
    HistoryPoint co2LowPoint() const;
    HistoryPoint co2HighPoint() const;
    HistoryPoint temperatureLowPoint() const;
    HistoryPoint temperatureHighPoint() const;
};

// Builds the summaries of many readings, from one file or several: saves
// overlap, and a period two of them hold counts its readings once. Plain,
// so that each loading thread can build its own and hand it on.
class PeriodSummaryBuilder {
public:
    PeriodSummaryBuilder();
    ~PeriodSummaryBuilder();
    PeriodSummaryBuilder(PeriodSummaryBuilder&&) noexcept;
    PeriodSummaryBuilder& operator=(PeriodSummaryBuilder&&) noexcept;

    void add(const HistoryPoint& point);
    // Takes in another builder's periods, leaving it empty.
    void absorb(PeriodSummaryBuilder&& other);
    bool empty() const { return m_days.empty(); }
    // The periods that hold readings, oldest first; the builder is left empty.
    std::vector<PeriodSummary> finish();

private:
    struct Day;
    struct DayRelease {
        void operator()(Day* day) const;
    };
    using DayPointer = std::unique_ptr<Day, DayRelease>;
    static DayPointer newDay();
    Day& dayOf(qint64 day);

    std::map<qint64, DayPointer> m_days;  // by day since the epoch (UTC)
    qint64 m_lastDay = 0;
    Day* m_last = nullptr;  // readings come mostly in order: the day of the last one
};

// The number of readings the summaries stand for.
qint64 SummarizedReadings(std::span<const PeriodSummary> periods);

}  // namespace co2

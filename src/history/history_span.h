#pragma once

#include <QTimeZone>
#include <QtGlobal>
#include <span>
#include <vector>

#include "history/history_point.h"

namespace co2 {

class HistoryStore;

enum class HistorySpan { Hour, SixHours, Day, Week, All };

struct TimeRange {
    qint64 from = 0;  // msecs, both ends included
    qint64 to = 0;
    bool operator==(const TimeRange&) const = default;
};

// How far a reading may lie after the present and still be shown: clocks of
// two machines differ a little. Saved readings dated later are left out.
inline constexpr qint64 FutureToleranceMs = 10 * 60 * 1000;

// How far back a load keeps the saved readings whole: the spans up to a
// week, which end now or later, and an hour more for a clock set back.
// Older ones are kept as summaries of five minutes and read again from
// their files when asked for.
inline constexpr qint64 WholeReadingsMs = (7 * 24 + 1) * 3600 * 1000LL;

// The time the chart shows for a span, ending at `now`, or at the newest
// reading when that lies a little after it (within FutureToleranceMs).
// "All" reaches back to the oldest reading; an empty store shows the span
// (an hour for "All") before now.
TimeRange SpanRange(HistorySpan span, const HistoryStore& store, qint64 now);
qint64 SpanLength(HistorySpan span);

// Where the time axis has its ticks: at round times of the clock on the
// wall, with a step chosen from the shown length so that at most seven
// steps fit: ten minutes for an hour, one hour for six hours, four hours
// for a day, a day (each midnight) for a week, longer steps for "All".
struct TimeTicks {
    std::vector<qint64> msecs;  // increasing, all inside the range
    bool wholeDays = false;     // the ticks are midnights, told apart by date
};
TimeTicks TimeTicksFor(TimeRange range, const QTimeZone& zone);

struct ChartPoint {
    double x = 0;  // msecs
    double y = 0;
};

// What the chart draws for a stretch of readings: at most about two points
// per bucket. Each bucket keeps its lowest and highest value in the order
// they came, so a short airing dip or a peak survives any zoom.
struct DisplaySeries {
    std::vector<ChartPoint> co2;
    std::vector<ChartPoint> temperature;
    std::vector<ChartPoint> humidity;  // percent; empty when no reading had one
};
DisplaySeries Decimate(std::span<const HistoryPoint> points, TimeRange range, int buckets, bool celsius);

// The columns a span reaching into summarized periods is drawn in: whole
// periods each, from the period the range starts in, so that no period is
// split between two columns and each column's lowest and highest reading
// are those of its periods.
struct PeriodColumns {
    qint64 origin = 0;  // msecs, at a period's start
    qint64 width = 0;   // msecs, whole periods
    qint64 columnOf(qint64 msecs) const { return (msecs - origin) / width; }
};
PeriodColumns PeriodColumnsFor(TimeRange range, int buckets);

// What the chart draws for a range of the store: the readings held whole
// as Decimate draws them, and where the range reaches into summarized
// periods, the lowest and highest reading of each column of periods.
DisplaySeries DecimateStore(const HistoryStore& store, TimeRange range, int buckets, bool celsius);

}  // namespace co2

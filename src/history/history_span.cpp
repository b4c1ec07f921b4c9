/*
 * Picks the time window for a span and thins readings to what a chart can draw. SpanRange fixes
 * the window's end from the store's readings near the present. Decimate walks its readings in time
 * order, gathers the extremes of the current bucket and writes them out once a reading falls into
 * another.
 */
#include "history/history_span.h"

#include <algorithm>

#include "history/history_store.h"

namespace co2 {

namespace {

constexpr qint64 HourMs = 3600 * 1000;

// Lowest and highest of one bucket, in time order.
struct Extremes {
    bool any = false;
    ChartPoint low;
    ChartPoint high;

    void take(double x, double y)
    {
        if (!any) {
            low = high = {x, y};
            any = true;
            return;
        }
        // Strict comparisons keep the first of equal values, so a flat bucket leaves low and high
        // as one point, which flushInto writes once.
        if (y < low.y)
            low = {x, y};
        if (y > high.y)
            high = {x, y};
    }
    void flushInto(std::vector<ChartPoint>& out)
    {
        if (!any)
            return;
        if (low.x == high.x && low.y == high.y) {
            out.push_back(low);
        } else if (low.x <= high.x) {
            out.push_back(low);
            out.push_back(high);
        } else {
            // The peak came before the dip, so it goes out first; otherwise the line would run
            // backwards in time.
            out.push_back(high);
            out.push_back(low);
        }
        any = false;
    }
};

}  // namespace

qint64 SpanLength(HistorySpan span)
{
    switch (span) {
    case HistorySpan::Hour:
        return HourMs;
    case HistorySpan::SixHours:
        return 6 * HourMs;
    case HistorySpan::Day:
        return 24 * HourMs;
    case HistorySpan::Week:
        return 7 * 24 * HourMs;
    case HistorySpan::All:
        break;
    }
    return HourMs;
}

TimeRange SpanRange(HistorySpan span, const HistoryStore& store, qint64 now)
{
    // Readings dated far ahead (a clock set back, a file from a machine whose
    // clock was wrong) must not move every span into the future, away from
    // the live ones: only the newest reading a little ahead counts.
    const std::span<const HistoryPoint> near = store.range(now, now + FutureToleranceMs);
    const qint64 end = near.empty() ? now : near.back().msecs;
    // The window is at least an hour wide, even if the oldest reading is only ten minutes before
    // the end.
    if (span == HistorySpan::All && !store.empty())
        return {std::min(store.all().front().msecs, end - HourMs), end};
    return {end - SpanLength(span), end};
}

DisplaySeries Decimate(std::span<const HistoryPoint> points, TimeRange range, int buckets, bool celsius)
{
    DisplaySeries out;
    buckets = std::max(buckets, 1);
    // Few enough to draw each: the exact readings.
    if (points.size() <= static_cast<std::size_t>(2 * buckets)) {
        for (const HistoryPoint& p : points) {
            const auto x = static_cast<double>(p.msecs);
            if (p.hasCo2())
                out.co2.push_back({x, static_cast<double>(p.co2)});
            out.temperature.push_back({x, p.temperature(celsius)});
        }
        return out;
    }
    out.co2.reserve(2 * static_cast<std::size_t>(buckets));
    out.temperature.reserve(2 * static_cast<std::size_t>(buckets));
    // The floor of 1 ms keeps an empty range from causing a division by zero below.
    const double width = std::max<double>(1.0, static_cast<double>(range.to - range.from) / buckets);
    Extremes co2;
    Extremes temperature;
    qint64 bucket = -1;
    for (const HistoryPoint& p : points) {
        // For a day in 1000 buckets the width is 86400 ms, so a reading 100 s after the start
        // falls into bucket 1. One exactly at range.to gets index 1000, an extra bucket at the
        // end.
        const auto index = static_cast<qint64>(static_cast<double>(p.msecs - range.from) / width);
        if (index != bucket) {
            co2.flushInto(out.co2);
            temperature.flushInto(out.temperature);
            bucket = index;
        }
        const auto x = static_cast<double>(p.msecs);
        if (p.hasCo2())
            co2.take(x, p.co2);
        temperature.take(x, p.temperature(celsius));
    }
    // No later reading triggers the flush of the last bucket, so it is done here.
    co2.flushInto(out.co2);
    temperature.flushInto(out.temperature);
    return out;
}

}  // namespace co2

#include "history/history_span.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <limits>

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

constexpr int DayMinutes = 24 * 60;
constexpr int MostSteps = 7;

// Steps within a day, in minutes: each divides an hour or a day, so that the
// ticks fall on the same wall-clock times every day.
constexpr std::array<int, 12> StepsWithinADay{1, 2, 5, 10, 15, 30, 60, 120, 180, 240, 360, 720};
// Steps of whole days; a week's multiples fall on one weekday.
constexpr std::array<qint64, 5> StepsOfDays{1, 2, 7, 14, 28};

}  // namespace

TimeTicks TimeTicksFor(TimeRange range, const QTimeZone& zone)
{
    TimeTicks ticks;
    if (range.to < range.from)
        return ticks;
    const qint64 lengthMinutes = (range.to - range.from) / 60000;
    int stepMinutes = DayMinutes;
    for (const int step : StepsWithinADay)
        if (lengthMinutes <= qint64{MostSteps} * step) {
            stepMinutes = step;
            break;
        }
    // Days a step: one, two, a week, two or four weeks, then four weeks' multiples.
    const qint64 fewestDays = (lengthMinutes + qint64{MostSteps} * DayMinutes - 1) / (qint64{MostSteps} * DayMinutes);
    qint64 stepDays = 28 * ((fewestDays + 27) / 28);
    for (const qint64 days : StepsOfDays)
        if (fewestDays <= days) {
            stepDays = days;
            break;
        }
    ticks.wholeDays = stepMinutes == DayMinutes;

    // Walk the wall clock, not the milliseconds: an hour's tick stays on the
    // hour across a change to or from summer time. A time the change skips
    // is taken as the one after it; a time it repeats counts once.
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(range.from, zone);
    QDate date = start.date();
    int minute = 0;
    if (ticks.wholeDays) {
        // Several days a step: on days counted from a fixed one, so that
        // weekly ticks are Mondays whatever the range.
        date = date.addDays((stepDays - date.toJulianDay() % stepDays) % stepDays);
    } else {
        const int now = start.time().hour() * 60 + start.time().minute();
        minute = now - now % stepMinutes;
    }
    const qint64 dayStep = ticks.wholeDays ? stepDays : 0;
    for (;;) {
        const qint64 at = QDateTime(date, QTime(minute / 60, minute % 60), zone).toMSecsSinceEpoch();
        if (at > range.to)
            break;
        if (at >= range.from && (ticks.msecs.empty() || at > ticks.msecs.back()))
            ticks.msecs.push_back(at);
        if (dayStep) {
            date = date.addDays(dayStep);
        } else if ((minute += stepMinutes) >= DayMinutes) {
            minute -= DayMinutes;
            date = date.addDays(1);
        }
    }
    return ticks;
}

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
    if (span == HistorySpan::All && !store.empty())
        return {std::min(store.oldestMsecs(), end - HourMs), end};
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
            if (p.hasHumidity())
                out.humidity.push_back({x, p.humidity / 10.0});
        }
        return out;
    }
    out.co2.reserve(2 * static_cast<std::size_t>(buckets));
    out.temperature.reserve(2 * static_cast<std::size_t>(buckets));
    const double width = std::max<double>(1.0, static_cast<double>(range.to - range.from) / buckets);
    Extremes co2;
    Extremes temperature;
    Extremes humidity;
    qint64 bucket = -1;
    for (const HistoryPoint& p : points) {
        const auto index = static_cast<qint64>(static_cast<double>(p.msecs - range.from) / width);
        if (index != bucket) {
            co2.flushInto(out.co2);
            temperature.flushInto(out.temperature);
            humidity.flushInto(out.humidity);
            bucket = index;
        }
        const auto x = static_cast<double>(p.msecs);
        if (p.hasCo2())
            co2.take(x, p.co2);
        temperature.take(x, p.temperature(celsius));
        if (p.hasHumidity())
            humidity.take(x, p.humidity / 10.0);
    }
    co2.flushInto(out.co2);
    temperature.flushInto(out.temperature);
    humidity.flushInto(out.humidity);
    return out;
}

PeriodColumns PeriodColumnsFor(TimeRange range, int buckets)
{
    constexpr qint64 PeriodMs = PeriodSummary::LengthMs;
    buckets = std::max(buckets, 1);
    const qint64 origin = range.from - ((range.from % PeriodMs) + PeriodMs) % PeriodMs;
    const qint64 length = std::max<qint64>(range.to - origin, 1);
    const qint64 periods = std::max<qint64>(1,
                                            (length + qint64{buckets} * PeriodMs - 1) / (qint64{buckets} * PeriodMs));
    return {origin, periods * PeriodMs};
}

DisplaySeries DecimateStore(const HistoryStore& store, TimeRange range, int buckets, bool celsius)
{
    const std::span<const HistoryPoint> whole = store.range(range.from, range.to);
    // The summaries of the periods the range touches, the first one too.
    const std::span<const PeriodSummary> older = store.olderRange(range.from - PeriodSummary::LengthMs + 1, range.to);
    if (older.empty())
        return Decimate(whole, range, buckets, celsius);

    DisplaySeries out;
    buckets = std::max(buckets, 1);
    const qint64 readings = static_cast<qint64>(whole.size()) + SummarizedReadings(older);
    // Few enough to draw each: every reading held whole, and of each period
    // its lowest and highest, which is all of a period with one or two.
    const bool each = readings <= 2 * qint64{buckets};
    const PeriodColumns columns = PeriodColumnsFor(range, buckets);
    Extremes co2;
    Extremes temperature;
    qint64 column = std::numeric_limits<qint64>::min();
    auto flush = [&] {
        co2.flushInto(out.co2);
        temperature.flushInto(out.temperature);
    };
    auto enter = [&](qint64 at) {
        if (each) {
            flush();
            return;
        }
        const qint64 index = columns.columnOf(at);
        if (index != column) {
            flush();
            column = index;
        }
    };
    auto takeTwo = [&](Extremes& into, const HistoryPoint& a, const HistoryPoint& b, bool isCo2) {
        const HistoryPoint& first = a.msecs <= b.msecs ? a : b;
        const HistoryPoint& second = a.msecs <= b.msecs ? b : a;
        for (const HistoryPoint* p : {&first, &second})
            into.take(static_cast<double>(p->msecs), isCo2 ? double(p->co2) : p->temperature(celsius));
    };
    // The two kinds in time order: a live reading may fall in a summarized
    // period when the clock was set back.
    std::size_t w = 0;
    for (const PeriodSummary& m : older) {
        for (; w < whole.size() && whole[w].msecs < m.startMsecs(); ++w) {
            const HistoryPoint& p = whole[w];
            enter(p.msecs);
            if (p.hasCo2())
                co2.take(static_cast<double>(p.msecs), p.co2);
            temperature.take(static_cast<double>(p.msecs), p.temperature(celsius));
        }
        enter(m.startMsecs());
        if (m.hasCo2())
            takeTwo(co2, m.co2LowPoint(), m.co2HighPoint(), true);
        takeTwo(temperature, m.temperatureLowPoint(), m.temperatureHighPoint(), false);
    }
    for (; w < whole.size(); ++w) {
        const HistoryPoint& p = whole[w];
        enter(p.msecs);
        if (p.hasCo2())
            co2.take(static_cast<double>(p.msecs), p.co2);
        temperature.take(static_cast<double>(p.msecs), p.temperature(celsius));
    }
    flush();
    return out;
}

}  // namespace co2

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <string>

#include "history/history_span.h"
#include "history/history_store.h"

using namespace co2;

namespace {

constexpr qint64 Minute = 60 * 1000;
constexpr qint64 Hour = 60 * Minute;
constexpr qint64 Day = 24 * Hour;
constexpr qint64 Now = 1'800'000'000'000;  // any fixed instant

HistoryPoint At(qint64 msecs, int co2 = 800)
{
    return {msecs, static_cast<std::int16_t>(co2), 215, 0};
}

TEST(HistoryStoreTest, LiveReadingsStayInTimeOrderAndSavedOnesMergeOnce)
{
    HistoryStore store;
    int told = 0;
    store.onAppended = [&](const HistoryPoint&) { ++told; };
    store.append(At(Now));
    store.append(At(Now - Minute));  // the clock was set back
    store.append(At(Now + Minute));
    EXPECT_EQ(told, 3);

    // A save overlaps this run and an older one: each reading once, and two
    // readings that share a second but differ stay both.
    store.merge({At(Now - Hour), At(Now), At(Now - Minute), At(Now, 900), At(Now - Hour)});
    std::vector<std::pair<qint64, int>> got;
    for (const HistoryPoint& p : store.all())
        got.emplace_back(p.msecs, p.co2);
    const std::vector<std::pair<qint64, int>> want{
        {Now - Hour, 800}, {Now - Minute, 800}, {Now, 800}, {Now, 900}, {Now + Minute, 800}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(told, 3);  // merging is no live reading

    // Reading the folder again changes nothing.
    store.merge({At(Now - Hour), At(Now, 900)});
    EXPECT_EQ(store.size(), 5u);
}

// A relay flooding thousands of frames a second: the store keeps the first
// reading of each second and tells the chart of nothing more.
TEST(HistoryStoreTest, KeepsOneLiveReadingASecond)
{
    HistoryStore store;
    int told = 0;
    store.onAppended = [&](const HistoryPoint&) { ++told; };
    for (int second = 0; second < 3; ++second)
        for (int frame = 0; frame < 5000; ++frame)
            store.append(At(Now + second * 1000, 800 + frame % 100));
    EXPECT_EQ(store.size(), 3u);
    EXPECT_EQ(told, 3);
    EXPECT_EQ(store.all()[1].co2, 800);
    EXPECT_FALSE(store.append(At(Now + 1000, 900)));  // a second taken earlier, out of order
    EXPECT_TRUE(store.append(At(Now - 1000, 900)));
    EXPECT_EQ(store.size(), 4u);
}

// A file may hold a long run of readings that share one second: each is
// compared with its run once, not with the whole run.
TEST(HistoryStoreTest, MergeKeepsEveryDistinctReadingOfALongRunOnce)
{
    HistoryStore store;
    std::vector<HistoryPoint> run;
    for (int i = 0; i < 200'000; ++i)
        run.push_back(At(Now, i % 2000));
    store.merge(run);
    store.merge(run);
    EXPECT_EQ(store.size(), 2000u);
    store.merge({At(Now + 1000, 5), At(Now - 1000, 5)});
    EXPECT_EQ(store.size(), 2002u);
}

// A load on another thread merges into a copy; the live readings that came
// meanwhile are kept when the copy takes the store's place.
TEST(HistoryStoreTest, LoadTakesInTheLiveReadingsThatCameMeanwhile)
{
    HistoryStore store;
    store.append(At(Now - Minute));
    std::vector<HistoryPoint> copy = store.beginLoad();
    store.append(At(Now));
    MergeReadings(copy, {At(Now - Hour), At(Now - Minute)});
    store.finishLoad(std::move(copy));
    std::vector<qint64> got;
    for (const HistoryPoint& p : store.all())
        got.push_back(p.msecs);
    EXPECT_EQ(got, (std::vector<qint64>{Now - Hour, Now - Minute, Now}));

    // A load called off notes nothing more.
    store.beginLoad();
    store.cancelLoad();
    store.append(At(Now + Minute));
    store.finishLoad({At(Now - Day)});
    EXPECT_EQ(store.size(), 1u);
}

TEST(HistoryStoreTest, RangeIncludesBothEndsAndNearestPicksTheCloserReading)
{
    HistoryStore store;
    store.merge({At(Now - 2 * Minute, 1), At(Now - Minute, 2), At(Now, 3)});
    EXPECT_EQ(store.range(Now - Minute, Now).size(), 2u);
    EXPECT_EQ(store.range(Now - Minute + 1, Now - 1).size(), 0u);
    EXPECT_EQ(store.range(Now, Now - Minute).size(), 0u);  // reversed: nothing
    EXPECT_EQ(store.nearest(Now - Minute - 25'000)->co2, 2);
    EXPECT_EQ(store.nearest(Now - Minute - 35'000)->co2, 1);
    EXPECT_EQ(store.nearest(Now + Day)->co2, 3);
    EXPECT_EQ(store.nearest(0)->co2, 1);
    EXPECT_EQ(HistoryStore().nearest(Now), nullptr);
}

struct SpanCase {
    const char* name;
    HistorySpan span;
    std::vector<qint64> readings;  // offsets from Now
    TimeRange want;                // offsets from Now
};

class SpanRangeTest : public ::testing::TestWithParam<SpanCase> {};

TEST_P(SpanRangeTest, EndsAtNowOrTheNewestReading)
{
    const SpanCase& c = GetParam();
    HistoryStore store;
    for (qint64 offset : c.readings)
        store.append(At(Now + offset));
    const TimeRange got = SpanRange(c.span, store, Now);
    EXPECT_EQ(got.from - Now, c.want.from);
    EXPECT_EQ(got.to - Now, c.want.to);
}

INSTANTIATE_TEST_SUITE_P(
    Spans, SpanRangeTest,
    ::testing::Values(SpanCase{"hour", HistorySpan::Hour, {-Day, -Minute}, {-Hour, 0}},
                      SpanCase{"six_hours", HistorySpan::SixHours, {-Minute}, {-6 * Hour, 0}},
                      SpanCase{"day", HistorySpan::Day, {}, {-Day, 0}},
                      SpanCase{"week", HistorySpan::Week, {-30 * Day}, {-7 * Day, 0}},
                      // All reaches back to the oldest reading.
                      SpanCase{"all", HistorySpan::All, {-30 * Day, -Minute}, {-30 * Day, 0}},
                      // At least an hour, so a first reading is not squeezed to a line.
                      SpanCase{"all_short", HistorySpan::All, {-Minute}, {-Hour, 0}},
                      SpanCase{"all_empty", HistorySpan::All, {}, {-Hour, 0}},
                      // Clocks differ a little: a reading just ahead stays in view.
                      SpanCase{
                          "reading_a_little_ahead", HistorySpan::Hour, {5 * Minute}, {5 * Minute - Hour, 5 * Minute}},
                      // One reading dated far ahead must not empty every span.
                      SpanCase{"reading_far_ahead", HistorySpan::Day, {-Minute, 400 * Day}, {-Day, 0}},
                      SpanCase{"reading_far_ahead_all", HistorySpan::All, {-2 * Day, 400 * Day}, {-2 * Day, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Tick times as the wall clock shows them, per shown length; the range
// ends at 20:09 as in the chart of an evening.
struct TickCase {
    const char* name;
    const char* zone;  // IANA name; "UTC" needs no time-zone data
    const char* end;   // local wall-clock time, ISO
    qint64 length;
    std::vector<const char*> ticks;  // local, "yyyy-MM-dd HH:mm"
    bool wholeDays;
};

class TimeTicksTest : public ::testing::TestWithParam<TickCase> {};

TEST_P(TimeTicksTest, FallOnRoundTimesForTheSpan)
{
    const TickCase& c = GetParam();
    const QTimeZone zone(c.zone);
    if (!zone.isValid())
        GTEST_SKIP() << "no time-zone data for " << c.zone << " (Debian package tzdata)";
    const QDateTime local = QDateTime::fromString(QString::fromLatin1(c.end), Qt::ISODate);
    const qint64 to = QDateTime(local.date(), local.time(), zone).toMSecsSinceEpoch();
    const TimeTicks got = TimeTicksFor({to - c.length, to}, zone);
    std::vector<std::string> times;
    for (const qint64 at : got.msecs)
        times.push_back(QDateTime::fromMSecsSinceEpoch(at, zone).toString("yyyy-MM-dd HH:mm").toStdString());
    EXPECT_EQ(times, std::vector<std::string>(c.ticks.begin(), c.ticks.end()));
    EXPECT_EQ(got.wholeDays, c.wholeDays);
}

INSTANTIATE_TEST_SUITE_P(
    Spans, TimeTicksTest,
    ::testing::Values(
        TickCase{"hour_every_ten_minutes",
                 "UTC",
                 "2026-05-02T20:09:00",
                 Hour,
                 {"2026-05-02 19:10", "2026-05-02 19:20", "2026-05-02 19:30", "2026-05-02 19:40", "2026-05-02 19:50",
                  "2026-05-02 20:00"},
                 false},
        TickCase{"six_hours_on_the_hour",
                 "UTC",
                 "2026-05-02T20:09:00",
                 6 * Hour,
                 {"2026-05-02 15:00", "2026-05-02 16:00", "2026-05-02 17:00", "2026-05-02 18:00", "2026-05-02 19:00",
                  "2026-05-02 20:00"},
                 false},
        TickCase{"day_every_four_hours",
                 "UTC",
                 "2026-05-02T20:09:00",
                 Day,
                 {"2026-05-02 00:00", "2026-05-02 04:00", "2026-05-02 08:00", "2026-05-02 12:00", "2026-05-02 16:00",
                  "2026-05-02 20:00"},
                 false},
        TickCase{"week_at_midnights",
                 "UTC",
                 "2026-05-02T20:09:00",
                 7 * Day,
                 {"2026-04-26 00:00", "2026-04-27 00:00", "2026-04-28 00:00", "2026-04-29 00:00", "2026-04-30 00:00",
                  "2026-05-01 00:00", "2026-05-02 00:00"},
                 true},
        // "All" over five weeks: a week a step, on Mondays.
        TickCase{"five_weeks_on_mondays",
                 "UTC",
                 "2026-05-02T20:09:00",
                 35 * Day,
                 {"2026-03-30 00:00", "2026-04-06 00:00", "2026-04-13 00:00", "2026-04-20 00:00", "2026-04-27 00:00"},
                 true},
        // A tick exactly at either end belongs to the range.
        TickCase{"ends_on_round_times",
                 "UTC",
                 "2026-05-02T20:00:00",
                 Hour,
                 {"2026-05-02 19:00", "2026-05-02 19:10", "2026-05-02 19:20", "2026-05-02 19:30", "2026-05-02 19:40",
                  "2026-05-02 19:50", "2026-05-02 20:00"},
                 false},
        // The wall clock, not the milliseconds, across the change to summer
        // time (02:00 becomes 03:00) and back (03:00 becomes 02:00 again).
        TickCase{"into_summer_time",
                 "Europe/Berlin",
                 "2026-03-29T06:30:00",
                 5 * Hour,
                 {"2026-03-29 01:00", "2026-03-29 03:00", "2026-03-29 04:00", "2026-03-29 05:00", "2026-03-29 06:00"},
                 false},
        TickCase{"day_out_of_summer_time",
                 "Europe/Berlin",
                 "2026-10-25T20:09:00",
                 Day,
                 {"2026-10-25 00:00", "2026-10-25 04:00", "2026-10-25 08:00", "2026-10-25 12:00", "2026-10-25 16:00",
                  "2026-10-25 20:00"},
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecimateTest, FewReadingsAreDrawnExactlyAndFailedCo2LeavesOnlyTheTemperature)
{
    std::vector<HistoryPoint> points{At(Now - 2 * Minute, 700), At(Now - Minute, HistoryPoint::NoCo2), At(Now, 720)};
    points[1].tenths = 750;
    points[1].flags = HistoryPoint::Fahrenheit;
    const DisplaySeries s = Decimate(points, {Now - Hour, Now}, 100, true);
    ASSERT_EQ(s.co2.size(), 2u);
    EXPECT_EQ(s.co2[1].y, 720);
    ASSERT_EQ(s.temperature.size(), 3u);
    EXPECT_NEAR(s.temperature[1].y, 23.9, 0.05);  // 75.0 F shown in Celsius
}

TEST(DecimateTest, ManyReadingsShrinkToTwoPerBucketKeepingShortDipsAndPeaks)
{
    // A week at one reading every 2 s, with a 2-minute airing dip to 420 and
    // one reading of 3000, drawn 700 buckets wide.
    std::vector<HistoryPoint> points;
    const qint64 from = Now - 7 * Day;
    for (qint64 t = from; t <= Now; t += 2000)
        points.push_back(At(t, 1100));
    const qint64 dip = from + 3 * Day;
    for (auto& p : points) {
        if (p.msecs >= dip && p.msecs < dip + 2 * Minute)
            p.co2 = 420;
    }
    points[1000].co2 = 3000;

    const DisplaySeries s = Decimate(points, {from, Now}, 700, true);
    EXPECT_LE(s.co2.size(), 2u * 701);
    EXPECT_TRUE(std::is_sorted(s.co2.begin(), s.co2.end(), [](auto& a, auto& b) { return a.x < b.x; }));
    const auto [low, high] = std::minmax_element(s.co2.begin(), s.co2.end(),
                                                 [](auto& a, auto& b) { return a.y < b.y; });
    EXPECT_EQ(low->y, 420);
    EXPECT_EQ(high->y, 3000);
    EXPECT_EQ(high->x, static_cast<double>(points[1000].msecs));  // at its own time
}

}  // namespace

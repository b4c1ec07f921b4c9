/*
 * Checks how saved readings are condensed into fixed-length periods and read back. Hand-written
 * cases feed builders one per file, merge them and inspect the single period that results. A
 * random week, part summarized and part whole, then goes through the store and the chart's
 * thinning, and is compared with extremes worked out directly from the readings. Last, a temporary
 * folder of CSV files is read by one thread and by four, and the file spans found there are used
 * to fetch a stretch again in full.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <map>
#include <random>

#include "history/history_span.h"
#include "history/history_store.h"
#include "history/period_summary.h"
#include "history/saved_file_reader.h"
#include "settings/settings_test_files.h"

using namespace co2;

namespace {

constexpr qint64 Period = PeriodSummary::LengthMs;
// Taking off the remainder puts T0 on a multiple of Period. Cases whose offsets stay below Period
// therefore make exactly one summary; from an unaligned start they could straddle two.
constexpr qint64 T0 = 1'800'000'000'000 - 1'800'000'000'000 % Period;  // at a period's start

HistoryPoint At(qint64 msecs, int co2, int tenths = 215, std::uint8_t flags = 0)
{
    return {msecs, static_cast<std::int16_t>(co2), static_cast<std::int16_t>(tenths), flags};
}

// Seconds count from T0. Where a value is -1 its second is not compared.
struct SummaryCase {
    const char* name;
    std::vector<std::vector<HistoryPoint>> files;  // each built on its own, then taken in
    // Of the one period they make:
    int readings;
    std::pair<int, int> co2Low, co2High;  // second, value; value -1: none
    // Tenths of a degree in the unit the reading itself had, so a Fahrenheit low stays 700 and is
    // not converted.
    std::pair<int, int> tenthsLow, tenthsHigh;
    // One bit for the low and one for the high, since the two may come from readings in different
    // units.
    std::uint8_t flags;
};

class PeriodSummaryTest : public ::testing::TestWithParam<SummaryCase> {};

// Each file gets a builder of its own, which is then absorbed into a common one, so both
// duplicates inside a file and overlaps between files are put to the test.
TEST_P(PeriodSummaryTest, KeepsThePeriodsExtremesAtTheirSecondsAndCountsEachSecondOnce)
{
    const SummaryCase& c = GetParam();
    PeriodSummaryBuilder all;
    for (const auto& file : c.files) {
        PeriodSummaryBuilder one;
        for (const HistoryPoint& p : file)
            one.add(p);
        all.absorb(std::move(one));
    }
    const std::vector<PeriodSummary> periods = all.finish();
    ASSERT_EQ(periods.size(), 1u);
    const PeriodSummary& m = periods[0];
    EXPECT_EQ(m.startMsecs(), T0);
    EXPECT_EQ(m.readings, c.readings);
    EXPECT_EQ(m.co2Low, c.co2Low.second);
    EXPECT_EQ(m.co2High, c.co2High.second);
    // A period without CO2 has no reading to point at, so only the -1 values above are compared.
    if (m.hasCo2()) {
        EXPECT_EQ(m.co2LowPoint().msecs, T0 + c.co2Low.first * 1000);
        EXPECT_EQ(m.co2HighPoint().msecs, T0 + c.co2High.first * 1000);
    }
    EXPECT_EQ(m.temperatureLowPoint().msecs, T0 + c.tenthsLow.first * 1000);
    EXPECT_EQ(m.temperatureHighPoint().msecs, T0 + c.tenthsHigh.first * 1000);
    EXPECT_EQ(m.tenthsLow, c.tenthsLow.second);
    EXPECT_EQ(m.tenthsHigh, c.tenthsHigh.second);
    EXPECT_EQ(m.flags, c.flags);
    // Finishing hands the periods out and leaves the builder with nothing in it.
    EXPECT_TRUE(all.empty());
}

constexpr std::uint8_t F = HistoryPoint::Fahrenheit;

INSTANTIATE_TEST_SUITE_P(
    Minutes, PeriodSummaryTest,
    ::testing::Values(SummaryCase{"spike_and_dip_keep_their_seconds",
                                  {{At(T0, 800), At(T0 + 5000, 4000), At(T0 + 10'000, 800), At(T0 + 15'000, 300, 190),
                                    At(T0 + 20'000, 800, 240)}},
                                  5,
                                  {15, 300},
                                  {5, 4000},
                                  {15, 190},
                                  {20, 240},
                                  0},
                      SummaryCase{"equal_extremes_keep_the_first",
                                  {{At(T0 + 30'000, 700), At(T0 + 10'000, 700), At(T0 + 50'000, 700)}},
                                  3,
                                  {10, 700},
                                  {10, 700},
                                  {10, 215},
                                  {10, 215},
                                  0},
                      // A later save holds the readings of an earlier one and more.
                      SummaryCase{
                          "overlapping_saves_count_each_reading_once",
                          {{At(T0, 600), At(T0 + 5000, 650)}, {At(T0, 600), At(T0 + 5000, 650), At(T0 + 10'000, 900)}},
                          3,
                          {0, 600},
                          {10, 900},
                          {0, 215},
                          {0, 215},
                          0},
                      SummaryCase{"saves_of_two_stretches_count_both",
                                  {{At(T0, 600), At(T0 + 5000, 650)}, {At(T0 + 200'000, 640), At(T0 + 205'000, 900)}},
                                  4,
                                  {0, 600},
                                  {205, 900},
                                  {0, 215},
                                  {0, 215},
                                  0},
                      SummaryCase{"readings_of_one_second_count_once",
                                  {{At(T0, 600), At(T0 + 400, 610), At(T0 + 999, 620), At(T0 + 1000, 630)}},
                                  2,
                                  {0, 600},
                                  {1, 630},
                                  {0, 215},
                                  {0, 215},
                                  0},
                      SummaryCase{"period_without_co2_keeps_its_temperatures",
                                  {{At(T0, HistoryPoint::NoCo2, 200), At(T0 + 2000, HistoryPoint::NoCo2, 230)}},
                                  2,
                                  {0, -1},
                                  {0, -1},
                                  {0, 200},
                                  {2, 230},
                                  0},
                      SummaryCase{"co2_of_a_later_file_fills_a_period_without",
                                  {{At(T0, HistoryPoint::NoCo2, 200)}, {At(T0 + 4000, 750), At(T0 + 8000, 720)}},
                                  3,
                                  {8, 720},
                                  {4, 750},
                                  {0, 200},
                                  {4, 215},
                                  0},
                      // 70.0 °F is 21.1 °C: the units compare as one.
                      SummaryCase{"units_compare_as_one",
                                  {{At(T0, 800, 215), At(T0 + 1000, 800, 700, F), At(T0 + 2000, 800, 720, F)}},
                                  3,
                                  {0, 800},
                                  {0, 800},
                                  {1, 700},
                                  {2, 720},
                                  PeriodSummary::LowFahrenheit | PeriodSummary::HighFahrenheit}),
    [](const auto& info) { return std::string(info.param.name); });

// The times go in out of order. The one at 400 days and a second before T0 must round down to the
// period that starts a whole Period before that day mark. 299 s still belongs to T0's period,
// while 300 s opens the next.
TEST(PeriodSummaryBuilderTest, PeriodsOfManyDaysComeOutOldestFirst)
{
    PeriodSummaryBuilder builder;
    for (const qint64 at : {T0 + 3 * 86'400'000LL, T0, T0 - 86'400'000LL * 400 - 1000, T0 + 299'000, T0 + 300'000})
        builder.add(At(at, 800));
    std::vector<std::pair<qint64, int>> got;
    for (const PeriodSummary& m : builder.finish())
        got.emplace_back(m.startMsecs(), m.readings);
    EXPECT_EQ(got, (std::vector<std::pair<qint64, int>>{
                       {T0 - 86'400'000LL * 400 - Period, 1}, {T0, 2}, {T0 + Period, 1}, {T0 + 3 * 86'400'000LL, 1}}));
}

// Readings of a week, some periods summarized and some held whole (a live
// reading may come after the summaries): in every column the store draws
// the lowest and highest value of the readings there, CO2 and temperature
// in either unit, each a reading's own point.
TEST(DecimateStoreTest, EachColumnDrawsItsReadingsLowestAndHighest)
{
    // A fixed seed, so a failure comes back on the next run.
    std::mt19937 random(7);
    std::vector<HistoryPoint> readings;
    // Steps of 1 to 9 whole seconds: no two readings share a second, so none is dropped as a
    // duplicate and the expected extremes can use them all.
    for (qint64 t = T0; t < T0 + 7 * 86'400'000LL; t += 1000 * (1 + random() % 9)) {
        // About one reading in fifty has no CO2; the rest lie between 400 and 2399 ppm.
        const int co2 = random() % 50 == 0 ? HistoryPoint::NoCo2 : 400 + static_cast<int>(random() % 2000);
        // A third of the readings are in Fahrenheit with the same raw range, so 200 may mean 20.0
        // °C or -6.7 °C. Extremes picked by raw tenths would fail here.
        readings.push_back(At(t, co2, 150 + static_cast<int>(random() % 100), random() % 3 == 0 ? F : 0));
    }
    // Not on a period boundary: the period around the split is partly summarized and partly whole,
    // and its column has to combine both.
    const qint64 split = T0 + 5 * 86'400'000LL + 12'345;
    PeriodSummaryBuilder older;
    std::vector<HistoryPoint> whole;
    for (const HistoryPoint& p : readings)
        (p.msecs < split ? older.add(p) : whole.push_back(p));
    HistoryStore store;
    store.finishLoad(whole, older.finish());

    for (const bool celsius : {true, false}) {
        SCOPED_TRACE(celsius ? "Celsius" : "Fahrenheit");
        // Starts 7.777 s into a period, so the first column begins before the range does.
        const TimeRange range{T0 + 7'777, T0 + 7 * 86'400'000LL};
        const int buckets = 700;
        const DisplaySeries drawn = DecimateStore(store, range, buckets, celsius);
        // Seven days in 700 buckets would be 14.4 minutes each, which cuts through five-minute
        // periods. The expected values are therefore grouped by the same whole-period columns as
        // the drawing.
        const PeriodColumns columns = PeriodColumnsFor(range, buckets);
        using Extremes = std::map<qint64, std::pair<double, double>>;
        // The first value seen in a column starts as both its lowest and highest; later ones widen
        // the pair.
        auto note = [&](Extremes& into, double x, double y) {
            auto [it, fresh] = into.try_emplace(columns.columnOf(static_cast<qint64>(x)), y, y);
            it->second = {std::min(it->second.first, y), std::max(it->second.second, y)};
        };
        Extremes wantCo2, wantTemperature, gotCo2, gotTemperature;
        std::map<qint64, std::vector<std::pair<double, double>>> at;  // time: CO2, temperature
        for (const HistoryPoint& p : readings) {
            // The first period reaches back before the range: it is drawn whole.
            if (p.msecs < columns.origin || p.msecs > range.to)
                continue;
            // A reading without CO2 still counts for the temperature below.
            if (p.hasCo2())
                note(wantCo2, double(p.msecs), p.co2);
            note(wantTemperature, double(p.msecs), p.temperature(celsius));
            at[p.msecs].emplace_back(p.co2, p.temperature(celsius));
        }
        for (const ChartPoint& p : drawn.co2) {
            // A drawn time that no reading has finds an empty list here, so the check fails.
            // Values must match exactly, which rules out averages.
            const auto& there = at[static_cast<qint64>(p.x)];
            EXPECT_TRUE(std::any_of(there.begin(), there.end(), [&](auto& r) { return r.first == p.y; }));
            note(gotCo2, p.x, p.y);
        }
        for (const ChartPoint& p : drawn.temperature) {
            const auto& there = at[static_cast<qint64>(p.x)];
            EXPECT_TRUE(std::any_of(there.begin(), there.end(), [&](auto& r) { return r.second == p.y; }));
            note(gotTemperature, p.x, p.y);
        }
        // Comparing whole maps also catches a column left undrawn, or one drawn where there are no
        // readings.
        EXPECT_EQ(gotCo2, wantCo2);
        EXPECT_EQ(gotTemperature, wantTemperature);
        EXPECT_LE(drawn.co2.size(), 2u * buckets);
    }
}

// Read by four threads or by one, the folder gives the same: the readings
// before the limit as the same summaries, the later ones whole, the files
// not read named in the folder's order, and where each file's readings lie.
TEST(SavedFolderTest, ThreadsReadTheFolderAsOneDoes)
{
    QTemporaryDir dir;
    using co2::test::writeBytes;
    QDateTime day(QDate(2026, 3, 1), QTime(9, 0));
    for (int d = 0; d < 20; ++d, day = day.addDays(1)) {
        QByteArray text = "DateTime, CO2(ppm), Temp(C)\r\n";
        // 300 readings 7 s apart, from 09:00:00 to 09:34:53 local time.
        for (int i = 0; i < 300; ++i)
            text += day.addSecs(7 * i).toString("yyyy/MM/dd HH:mm:ss").toLatin1() + ",  "
                    + QByteArray::number(600 + (i * 13 + d) % 300) + ", 21.5\r\n";
        ASSERT_TRUE(writeBytes(dir.filePath(day.toString("yyyy-MM-dd") + ".csv"), text + "\r\n"));
        // Falls on days 3, 10 and 17 of the count, which are 4, 11 and 18 March.
        if (d % 7 == 3)
            ASSERT_TRUE(writeBytes(dir.filePath(day.toString("yyyy-MM-dd") + " 12-00.csv"), "junk\r\n"));
    }
    // Local midnight between the files: 1 to 14 March are summarized, 15 to 20 March stay whole,
    // hence the 14 and 6 times 300 below.
    const qint64 limit = QDateTime(QDate(2026, 3, 15), QTime(0, 0)).toMSecsSinceEpoch();
    auto read = [&](int threads) {
        FolderLoadControl control;
        control.threads = threads;
        return ReadSavedFolder(dir.path(), "yyyy/mm/dd", std::numeric_limits<qint64>::max(), control, limit);
    };
    const SavedFolder one = read(1);
    const SavedFolder four = read(4);
    ASSERT_EQ(one.points.size(), 6u * 300);
    EXPECT_GE(one.points.front().msecs, limit);
    EXPECT_EQ(SummarizedReadings(one.older), 14 * 300);
    EXPECT_EQ(one.brokenFiles, (QStringList{"2026-03-04 12-00.csv", "2026-03-11 12-00.csv", "2026-03-18 12-00.csv"}));
    // Only the readable files have a span, so the junk file of 4 March does not shift index 3.
    ASSERT_EQ(one.spans.size(), 20u);
    EXPECT_EQ(one.spans[3].name, "2026-03-04.csv");
    EXPECT_EQ(one.spans[3].first, QDateTime(QDate(2026, 3, 4), QTime(9, 0)).toMSecsSinceEpoch());
    EXPECT_EQ(one.spans[3].last, QDateTime(QDate(2026, 3, 4), QTime(9, 0)).addSecs(7 * 299).toMSecsSinceEpoch());

    // Reduced to plain pairs, in order, so that a difference in sequence between the threads'
    // results shows as well.
    auto co2s = [](const SavedFolder& f) {
        std::vector<std::pair<qint64, int>> out;
        for (const HistoryPoint& p : f.points)
            out.emplace_back(p.msecs, p.co2);
        return out;
    };
    auto summaries = [](const SavedFolder& f) {
        std::vector<std::tuple<qint64, int, int, int>> out;
        for (const PeriodSummary& m : f.older)
            out.emplace_back(m.startMsecs(), m.co2Low, m.co2High, int(m.readings));
        return out;
    };
    EXPECT_EQ(co2s(four), co2s(one));
    EXPECT_EQ(summaries(four), summaries(one));
    EXPECT_EQ(four.brokenFiles, one.brokenFiles);
    EXPECT_EQ(four.spans.size(), one.spans.size());

    // Read again for a span: every reading of it, whole.
    const qint64 from = one.spans[2].first + 60'000, to = one.spans[4].first;
    // These days lie before the limit and were summarized above, yet reading the files again gives
    // the single readings.
    const std::vector<HistoryPoint> again = ReadSavedSpan(dir.path(), FilesReaching(one.spans, from, to), "yyyy/mm/dd",
                                                          from, to);
    // Of 3 March the nine readings at 0 to 56 s fall before the start, leaving 291 from 63 s on. 4
    // March adds its 300, and 5 March the one exactly at the end, which is included.
    ASSERT_EQ(again.size(), (300u - 9) + 300 + 1);
    EXPECT_EQ(again.front().msecs, one.spans[2].first + 63'000);
    EXPECT_EQ(again.back().msecs, to);
}

}  // namespace

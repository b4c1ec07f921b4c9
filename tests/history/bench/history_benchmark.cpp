// What the history chart costs with a month of saved files (one reading
// every 2 s for 30 days, about 1.3 million readings): reading the folder,
// the heap the readings hold, the first paint of the 7-day span, a
// re-decimation, one live reading with and without its repaint, and a
// million readings that share one second.
// Prints figures only; nothing here passes or fails.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <malloc.h>

#include "core/clock.h"
#include "core/user_locale.h"
#include "history/form_history.h"
#include "history/history_export.h"
#include "history/history_store.h"
#include "history/saved_file_reader.h"
#include "support/test_message_boxes.h"
#include "support/test_save_dialog.h"

using namespace co2;

namespace {

constexpr int Days = 30;
constexpr int Step = 2;  // seconds between readings
const QDateTime Start(QDate(2026, 11, 1), QTime(0, 0));

class FixedClock final : public Clock {
public:
    std::uint32_t tickMs() const override { return 0; }
    QDateTime now() const override { return when; }
    QDateTime when = Start.addDays(Days);
};

std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// A month of nightly files as a scheduled save writes them, made once.
const QString& monthFolder()
{
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        made = true;
        for (int day = 0; day < Days; ++day) {
            const QDate date = Start.date().addDays(day);
            QByteArray text = "DateTime, CO2(ppm), Temp(C)\r\n";
            text.reserve(43200 * 32);
            for (int s = 0; s < 86400; s += Step) {
                const int co2 = 600 + static_cast<int>(400 * std::sin((day * 86400 + s) / 5000.0));
                text += date.toString("yyyy/MM/dd").toLatin1() + ' '
                        + QTime(0, 0).addSecs(s).toString("HH:mm:ss").toLatin1() + QByteArray(co2 < 1000 ? ",  " : ", ")
                        + QByteArray::number(co2) + ", 21.5\r\n";
            }
            text += "\r\n";
            QFile file(QDir(dir.path()).filePath(date.toString("yyyy-MM-dd") + ".csv"));
            file.open(QIODevice::WriteOnly);
            file.write(text);
        }
    }
    static const QString path = dir.path() + "/";
    return path;
}

void BM_LoadMonthOfFiles(benchmark::State& state)
{
    const QString& folder = monthFolder();
    std::size_t points = 0;
    std::size_t heap = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        HistoryStore store;
        store.merge(ReadSavedFolder(folder, "yyyy/mm/dd").points);
        heap = heapInUse() - before;
        points = store.size();
        benchmark::DoNotOptimize(store);
    }
    state.counters["readings"] = static_cast<double>(points);
    state.counters["heap_MB"] = static_cast<double>(heap) / 1e6;
}
BENCHMARK(BM_LoadMonthOfFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

// A file whose million lines all carry one second (a clock stuck, a tool
// that wrote one stamp): each reading is checked against its run in one
// step, so the merge costs what any million readings cost.
void BM_MergeMillionReadingsInOneSecond(benchmark::State& state)
{
    std::vector<HistoryPoint> run;
    run.reserve(1'000'000);
    for (int i = 0; i < 1'000'000; ++i)
        run.push_back({Start.toMSecsSinceEpoch(), static_cast<std::int16_t>(400 + i % 3000), 215, 0});
    std::size_t kept = 0;
    for (auto _ : state) {
        HistoryStore store;
        store.merge(run);
        kept = store.size();
    }
    state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_MergeMillionReadingsInOneSecond)->Unit(benchmark::kMillisecond)->Iterations(3);

// A save of the chart's week as CSV: 302,400 time stamps written with the
// date format.
void BM_ExportSevenDays(benchmark::State& state)
{
    HistoryStore store;
    store.merge(ReadSavedFolder(monthFolder(), "yyyy/mm/dd").points);
    const auto week = store.range(Start.addDays(Days - 7).toMSecsSinceEpoch(), Start.addDays(Days).toMSecsSinceEpoch());
    const FixedUserLocale locale;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray csv = HistoryCsvBytes(week, true, "yyyy/mm/dd", locale);
        bytes = static_cast<std::size_t>(csv.size());
        benchmark::DoNotOptimize(csv);
    }
    state.counters["readings"] = static_cast<double>(week.size());
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ExportSevenDays)->Unit(benchmark::kMillisecond)->Iterations(3);

// The window over a loaded month, as a user has it: 7 days, 1000 x 500.
struct Chart {
    Chart()
    {
        store.merge(ReadSavedFolder(monthFolder(), "yyyy/mm/dd").points);
        look.dateFormat = "yyyy/mm/dd";  // no save folder: the store is loaded
        form = std::make_unique<TFormHistory>(
            HistoryParts{store, clock, locale, boxes, dialog, [this] { return look; }});
        form->resize(1000, 500);
        form->setSpan(HistorySpan::Week);
    }
    HistoryStore store;
    FixedClock clock;
    FixedUserLocale locale;
    test::TestMessageBoxes boxes;
    test::TestSaveDialog dialog;
    HistoryLook look;
    std::unique_ptr<TFormHistory> form;
};

void BM_FirstPaintOfSevenDays(benchmark::State& state)
{
    Chart chart;
    for (auto _ : state) {
        // From the window's first show to its chart painted into an image.
        chart.form->hide();
        chart.form->show();
        benchmark::DoNotOptimize(chart.form->ChartView1->grab());
    }
    state.counters["drawn_points"] = chart.form->co2PointCount();
}
BENCHMARK(BM_FirstPaintOfSevenDays)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RedecimateSevenDays(benchmark::State& state)
{
    Chart chart;
    chart.form->show();
    for (auto _ : state)
        chart.form->redraw();
}
BENCHMARK(BM_RedecimateSevenDays)->Unit(benchmark::kMillisecond);

void BM_LiveAppend(benchmark::State& state)
{
    Chart chart;
    chart.form->show();
    const bool repaint = state.range(0) != 0;
    qint64 t = chart.store.all().back().msecs;
    for (auto _ : state) {
        t += Step * 1000;
        chart.clock.when = QDateTime::fromMSecsSinceEpoch(t);
        chart.store.append({t, 800, 215, 0});
        if (repaint)
            chart.form->ChartView1->viewport()->repaint();
    }
    state.counters["redraws"] = chart.form->redrawCount();
}
BENCHMARK(BM_LiveAppend)->Arg(0)->Arg(1)->ArgNames({"repaint"})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

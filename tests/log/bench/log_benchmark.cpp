// What the log costs: one append at 100 and at 20 000 lines (a full log,
// so every append also trims), with and without the logging window's view,
// one reading brought into a shown or a hidden window's view at a full log,
// the memory a full log holds, and the time to save a full log as CSV.
// Also the memory a RAW log holds after 90 s of frames at 1000 a second
// without a scheduled save. Prints figures only; nothing here passes or fails.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <malloc.h>

#include "log/csv_file.h"
#include "log/form_report.h"
#include "log/save_file_dialog.h"
#include "log_fixture.h"
#include "support/test_message_boxes.h"

using namespace co2;

namespace {

class NoDialog final : public SaveFileDialogService {
public:
    std::optional<QString> askSaveFileName(QWidget&, const QString&, const QStringList&) override
    {
        return std::nullopt;
    }
};

class NoPlacement final : public ReportPlacement {
public:
    QRect mainWindowWorkArea() const override { return QRect(0, 0, 1280, 800); }
    QPoint placeOver(const QWidget&, const QSize&) const override { return {}; }
};

// A log at its limit of `lines` data lines.
void fill(test::LogFixture& f, int lines)
{
    f.environment.maxRecordsValue = lines;
    for (int i = 0; i < lines; ++i)
        f.reading(400 + unsigned(i % 1600), 1000);
}

// Blocks in use, the large ones the allocator maps on their own among them.
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The logging window on a log, shown (offscreen) as a user would have it.
struct Window {
    explicit Window(test::LogFixture& f)
        : form(ReportParts{f.log, f.environment, f.clock, f.locale, boxes, dialog, placement, {}})
    {
        form.show();
        QApplication::processEvents();
    }
    test::TestMessageBoxes boxes;
    NoDialog dialog;
    NoPlacement placement;
    TFormReport form;
};

void BM_AppendToFullLog(benchmark::State& state)
{
    test::LogFixture f;
    fill(f, int(state.range(0)));
    for (auto _ : state)
        f.reading(812, 1000);
    state.counters["lines"] = f.lineCount();
}
BENCHMARK(BM_AppendToFullLog)->Arg(100)->Arg(20000);

void BM_AppendToFullLogWithWindow(benchmark::State& state)
{
    test::LogFixture f;
    Window window(f);
    fill(f, int(state.range(0)));
    QApplication::processEvents();
    for (auto _ : state) {
        f.reading(812, 1000);
        QApplication::processEvents();  // the view repaints as it would on screen
    }
    state.counters["lines"] = f.lineCount();
}
BENCHMARK(BM_AppendToFullLogWithWindow)->Arg(100)->Arg(20000);

// One reading at a time into a full log of `lines` lines, as a sensor sends
// them ten a second: each reaches the shown window's view on its own (the
// oldest line goes, the new one comes) and is painted, or the window is
// hidden. The difference of the two is what showing the window costs per
// reading.
void BM_ReadingAtFullLogWindowShownOrHidden(benchmark::State& state)
{
    const bool shown = state.range(1) != 0;
    test::LogFixture f;
    Window window(f);
    if (!shown)
        window.form.hide();
    fill(f, int(state.range(0)));
    window.form.flushMemo();
    QApplication::processEvents();
    unsigned ppm = 400;
    for (auto _ : state) {
        f.reading(ppm, 100);
        ppm = ppm < 1999 ? ppm + 1 : 400;
        window.form.flushMemo();
        QApplication::processEvents();  // the view repaints as it would on screen
    }
    state.counters["lines"] = f.lineCount();
}
BENCHMARK(BM_ReadingAtFullLogWindowShownOrHidden)
    ->ArgNames({"lines", "shown"})
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Args({100, 1})
    ->Unit(benchmark::kMicrosecond);

// Memory held by a full log: the lines alone, and with the window's view.
void BM_MemoryOfFullLog(benchmark::State& state)
{
    const bool withWindow = state.range(1) != 0;
    std::size_t held = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const std::size_t before = heapInUse();
        {
            test::LogFixture f;
            std::optional<Window> window;
            if (withWindow)
                window.emplace(f);
            fill(f, int(state.range(0)));
            QApplication::processEvents();
            held = heapInUse() - before;
        }
    }
    state.counters["bytes_held"] = double(held);
    state.counters["bytes_per_line"] = double(held) / double(state.range(0));
}
BENCHMARK(BM_MemoryOfFullLog)->Args({20000, 0})->Args({20000, 1})->Iterations(1)->Unit(benchmark::kMillisecond);

// A RAW log fed frames, as from a fast relay, with the window's view.
void BM_MemoryOfRawLogAfterFrames(benchmark::State& state)
{
    std::size_t held = 0;
    int lines = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const std::size_t before = heapInUse();
        {
            test::LogFixture f;
            Window window(f);
            f.log.setRawMode(true);
            for (int i = 0; i < int(state.range(0)); ++i) {
                f.frame(test::PlainFrame(ItemCo2, 400 + unsigned(i % 1600)));
                if (i % 1000 == 0)
                    QApplication::processEvents();
            }
            QApplication::processEvents();
            held = heapInUse() - before;
            lines = f.lineCount();
        }
    }
    state.counters["bytes_held"] = double(held);
    state.counters["lines"] = lines;
}
BENCHMARK(BM_MemoryOfRawLogAfterFrames)->Arg(90000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SaveFullLogAsCsv(benchmark::State& state)
{
    test::LogFixture f;
    fill(f, 20000);
    const QString path = QDir(f.folder.path()).filePath(QStringLiteral("full.csv"));
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray csv = f.log.csvBytesOfLog(1);
        bytes = csv.size();
        if (!WriteFileAtomically(path, csv))
            state.SkipWithError("the file could not be written");
    }
    state.counters["file_bytes"] = double(bytes);
}
BENCHMARK(BM_SaveFullLogAsCsv)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

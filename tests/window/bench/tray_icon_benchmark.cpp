// What the panel icon costs per changed reading, for a value drifting over a
// few ppm, as a room's air does, and for values that climb through the range:
// the one size a tray on the X display asks for, and every size, as a tray
// spoken to over D-Bus takes them. Prints figures only.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "window/tray_icon_picture.h"

using namespace co2;

namespace {

void BM_TrayIconDriftingValue(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        const QIcon icon = TrayIconFor(850 + (i++ % 8), QColor(0, 255, 255));
        benchmark::DoNotOptimize(icon.pixmap(22, 22).cacheKey());
    }
}
BENCHMARK(BM_TrayIconDriftingValue)->Unit(benchmark::kMicrosecond);

void BM_TrayIconClimbingValue(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        const QIcon icon = TrayIconFor(400 + (i++ % 1600), QColor(255, 255, 0));
        benchmark::DoNotOptimize(icon.pixmap(22, 22).cacheKey());
    }
}
BENCHMARK(BM_TrayIconClimbingValue)->Unit(benchmark::kMicrosecond);

void BM_TrayIconEverySize(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        const QIcon icon = TrayIconFor(850 + (i++ % 8), QColor(0, 255, 255));
        for (const QSize& size : icon.availableSizes())
            benchmark::DoNotOptimize(icon.pixmap(size).cacheKey());
    }
}
BENCHMARK(BM_TrayIconEverySize)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

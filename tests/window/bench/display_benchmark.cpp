// What drawing the main display costs per reading: a reading whose value
// and time changed (also about a kerned pair, and with a humidity), one whose value was never
// shown before, and one that repeats the last; the renderer alone, and with
// the view shown at its design size and stretched. Prints figures only; nothing here passes or fails.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "core/reading_state.h"
#include "core/user_locale.h"
#include "window/display_view.h"

using namespace co2;

namespace {

constexpr DisplaySwitches AllOn{true, true, true, true};

ReadingState reading(int ppm, int second)
{
    ReadingState r;
    r.Co2Text = QStringLiteral("%1").arg(ppm, 4);
    r.TempText = QStringLiteral("23.4");
    r.Co2Time = QDateTime(QDate(2026, 1, 2), QTime(13, 0, 0)).addSecs(second);
    r.WarnColor = ppm < 1000 ? 0x0000FF00 : 0x0000FFFF;
    return r;
}

// A value drifting over a few ppm, as a room's air does, a new time each.
ReadingState drifting(int i)
{
    return reading(850 + (i % 8), i);
}

void BM_DrawChangedReading(benchmark::State& state)
{
    FixedUserLocale locale;
    DisplayRenderer renderer(locale);
    renderer.createSurface(int(state.range(0)));
    int i = 0;
    for (int k = 0; k < 16; ++k)
        renderer.DrawReading(drifting(i++), AllOn);
    for (auto _ : state)
        renderer.DrawReading(drifting(i++), AllOn);
}
BENCHMARK(BM_DrawChangedReading)->Arg(96)->Arg(144)->Unit(benchmark::kMicrosecond);

// The same for the model with humidity, whose humidity moves by a tenth now
// and then: to be read beside BM_DrawChangedReading.
void BM_DrawChangedReadingWithHumidity(benchmark::State& state)
{
    FixedUserLocale locale;
    DisplayRenderer renderer(locale);
    renderer.createSurface(int(state.range(0)));
    const auto humid = [](int i) {
        ReadingState r = drifting(i);
        r.HumidityText = QStringLiteral("45.%1").arg(i / 4 % 10);
        r.HumiditySeen = true;
        return r;
    };
    int i = 0;
    for (int k = 0; k < 16; ++k)
        renderer.DrawReading(humid(i++), AllOn);
    for (auto _ : state)
        renderer.DrawReading(humid(i++), AllOn);
}
BENCHMARK(BM_DrawChangedReadingWithHumidity)->Arg(96)->Arg(144)->Unit(benchmark::kMicrosecond);

// The same about a kerned pair: the pieces round "11" are drawn from both
// characters of the pair.
void BM_DrawChangedKernedReading(benchmark::State& state)
{
    FixedUserLocale locale;
    DisplayRenderer renderer(locale);
    renderer.createSurface(int(state.range(0)));
    int i = 0;
    for (int k = 0; k < 16; ++k, ++i)
        renderer.DrawReading(reading(1110 + (i % 8), i), AllOn);
    for (auto _ : state) {
        renderer.DrawReading(reading(1110 + (i % 8), i), AllOn);
        ++i;
    }
}
BENCHMARK(BM_DrawChangedKernedReading)->Arg(96)->Arg(144)->Unit(benchmark::kMicrosecond);

// Every value a new one: the first drawing of each text.
void BM_DrawNeverShownValue(benchmark::State& state)
{
    FixedUserLocale locale;
    DisplayRenderer renderer(locale);
    renderer.createSurface(int(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        renderer.DrawReading(reading(400 + i % 5000, i), AllOn);
        ++i;
    }
}
BENCHMARK(BM_DrawNeverShownValue)->Arg(96)->Arg(144)->Unit(benchmark::kMicrosecond);

void BM_DrawIdenticalReading(benchmark::State& state)
{
    FixedUserLocale locale;
    DisplayRenderer renderer(locale);
    renderer.createSurface(int(state.range(0)));
    const ReadingState same = drifting(0);
    renderer.DrawReading(same, AllOn);
    for (auto _ : state)
        renderer.DrawReading(same, AllOn);
}
BENCHMARK(BM_DrawIdenticalReading)->Arg(96)->Arg(144)->Unit(benchmark::kMicrosecond);

void BM_DrawWaitingScreenAgain(benchmark::State& state)
{
    FixedUserLocale locale;
    DisplayRenderer renderer(locale);
    renderer.createSurface(96);
    renderer.DrawWaitingScreen();
    for (auto _ : state)
        renderer.DrawWaitingScreen();
}
BENCHMARK(BM_DrawWaitingScreenAgain)->Unit(benchmark::kMicrosecond);

// A changed reading drawn and painted by the shown view (offscreen): at the
// design size (percent 100) and stretched to 150 %.
void BM_ViewShowsChangedReading(benchmark::State& state)
{
    FixedUserLocale locale;
    DisplayView view(locale);
    view.resize(DisplayRenderer::DesignWidth * int(state.range(0)) / 100,
                DisplayRenderer::DesignHeight * int(state.range(0)) / 100);
    view.show();
    view.renderer().createSurface(96);
    int i = 0;
    for (int k = 0; k < 16; ++k) {
        view.renderer().DrawReading(drifting(i++), AllOn);
        QApplication::processEvents();
    }
    for (auto _ : state) {
        view.renderer().DrawReading(drifting(i++), AllOn);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ViewShowsChangedReading)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);

void BM_ViewShowsIdenticalReading(benchmark::State& state)
{
    FixedUserLocale locale;
    DisplayView view(locale);
    view.resize(DisplayRenderer::DesignWidth * int(state.range(0)) / 100,
                DisplayRenderer::DesignHeight * int(state.range(0)) / 100);
    view.show();
    view.renderer().createSurface(96);
    const ReadingState same = drifting(0);
    view.renderer().DrawReading(same, AllOn);
    QApplication::processEvents();
    for (auto _ : state) {
        view.renderer().DrawReading(same, AllOn);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ViewShowsIdenticalReading)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);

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

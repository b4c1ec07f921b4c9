#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <optional>

#include "core/reading_state.h"
#include "core/user_locale.h"
#include "support/event_wait.h"
#include "window/display_view.h"

using namespace co2;

namespace {

TEST(DisplayViewTest, ShowsTheSurfaceStretchedOverItsWholeArea)
{
    FixedUserLocale locale;
    DisplayView view(locale);
    EXPECT_EQ(view.objectName(), QStringLiteral("Image1"));
    view.resize(2 * 823, 2 * 336);
    view.renderer().createSurface(96);

    ReadingState reading;
    reading.Co2Text = QStringLiteral(" 850");
    reading.WarnColor = 0x0000FF00;  // green
    view.renderer().DrawReading(reading, {false, false, true, true});

    const QImage shown = view.grab().toImage();
    // The lamp's centre (700, 130) lands at twice the place, in its colour.
    EXPECT_EQ(shown.pixel(1400, 260), qRgb(0, 255, 0));
    // The surface's corners reach the view's corners: white there, and the
    // lamp's far edge (740) maps to 1480, not beyond.
    EXPECT_EQ(shown.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(shown.pixel(shown.width() - 1, shown.height() - 1), qRgb(255, 255, 255));
    EXPECT_EQ(shown.pixel(1476, 260), qRgb(0, 255, 0));
    EXPECT_EQ(shown.pixel(1484, 260), qRgb(255, 255, 255));
}

// The paint events a widget receives, and the parts they repaint.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(QWidget& widget) { widget.installEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }

    void reset()
    {
        paints = 0;
        painted = QRegion();
    }

    int paints = 0;
    QRegion painted;
};

constexpr DisplaySwitches AllOn{true, true, true, true};

ReadingState reading(const QString& co2, int second = 0, std::uint32_t colour = 0x0000FF00)
{
    ReadingState r;
    r.Co2Text = co2;
    r.TempText = QStringLiteral("23.4");
    r.Co2Time = QDateTime(QDate(2026, 1, 2), QTime(13, 45, 0)).addSecs(second);
    r.WarnColor = colour;
    return r;
}

// A view shown (offscreen) at its design size or stretched, with a reading
// on it and every paint it asked for done.
class ShownViewTest : public ::testing::TestWithParam<int> {
protected:
    ShownViewTest()
    {
        view.resize(823 * GetParam() / 100, 336 * GetParam() / 100);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.renderer().createSurface(96);
        view.renderer().DrawReading(reading(QStringLiteral(" 850")), AllOn);
        settle();
        watch.reset();
        changed.clear();
    }

    static void settle() { test::runEventsFor(50); }

    // A part of the surface, at 96 DPI, where it shows in the view.
    QPoint shownAt(int x, int y) const { return {x * view.width() / 823, y * view.height() / 336}; }

    FixedUserLocale locale;
    DisplayView view{locale};
    PaintWatch watch{view};
    QSignalSpy changed{&view.renderer(), &DisplayRenderer::surfaceChanged};
};

INSTANTIATE_TEST_SUITE_P(Size, ShownViewTest, ::testing::Values(100, 150),
                         [](const auto& info) { return std::to_string(info.param) + "percent"; });

TEST_P(ShownViewTest, IdenticalFrameAndRepeatedWaitingScreenRepaintNothing)
{
    view.renderer().DrawReading(reading(QStringLiteral(" 850")), AllOn);
    settle();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(watch.paints, 0);

    view.renderer().DrawWaitingScreen();
    settle();
    ASSERT_EQ(changed.count(), 1);
    watch.reset();
    view.renderer().DrawWaitingScreen();
    settle();
    EXPECT_EQ(changed.count(), 1) << "a waiting screen already shown is not drawn again";
    EXPECT_EQ(watch.paints, 0);
}

// What one change repaints: its own part of the view, not the rest.
struct ChangeCase {
    const char* name;
    ReadingState next;
    QPoint inside;                  // a 96-DPI point that must be repainted...
    std::optional<QPoint> outside;  // ...and one that must not
};

TEST_P(ShownViewTest, ChangedItemRepaintsOnlyItsPart)
{
    const ChangeCase cases[] = {
        // The time at (150, 5); the lamp at (660, 90) to (740, 170).
        {"time", reading(QStringLiteral(" 850"), 1), {200, 20}, QPoint(700, 130)},
        {"lamp_colour", reading(QStringLiteral(" 850"), 0, 0x000000FF), {700, 130}, QPoint(200, 20)},
        // The digits' ground, and so their part, covers nearly the whole surface.
        {"value", reading(QStringLiteral(" 851")), {400, 150}, std::nullopt},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        watch.reset();
        view.renderer().DrawReading(c.next, AllOn);
        settle();
        EXPECT_GE(watch.paints, 1);
        EXPECT_TRUE(watch.painted.contains(shownAt(c.inside.x(), c.inside.y())));
        if (c.outside) {
            EXPECT_FALSE(watch.painted.contains(shownAt(c.outside->x(), c.outside->y())));
        }
        // Back to the first reading for the next case.
        view.renderer().DrawReading(reading(QStringLiteral(" 850")), AllOn);
        settle();
    }
}

// After changes shown part by part, the view shows what a view given only
// the last reading shows. Glyph edges may differ by a few grey levels
// between a font's first and later drawings: only clear differences count.
TEST_P(ShownViewTest, PartialRepaintsAddUpToTheWholePicture)
{
    for (const QString& value : {QStringLiteral("1234"), QStringLiteral(" ----"), QStringLiteral(" 987")}) {
        view.renderer().DrawReading(reading(value, 7, 0x000000FF), AllOn);
        settle();
    }
    DisplayView fresh(locale);
    fresh.resize(view.size());
    fresh.renderer().createSurface(96);
    fresh.renderer().DrawReading(reading(QStringLiteral(" 987"), 7, 0x000000FF), AllOn);

    const QImage a = view.grab().toImage();
    const QImage b = fresh.grab().toImage();
    ASSERT_EQ(a.size(), b.size());
    QRect differing;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 64)
                differing |= QRect(x, y, 1, 1);
    EXPECT_TRUE(differing.isNull()) << "differs in " << differing.x() << "," << differing.y() << " "
                                    << differing.width() << "x" << differing.height();
}

// What the window shows after a run of readings painted part by part (as
// the window system holds it, not a new rendering of the widget), against
// what it shows after the same view is painted whole: any part left out of
// a repaint still shows an earlier reading.
struct PartialPaintCase {
    const char* name;
    int dpi;
    QSize viewSize;
};

void PrintTo(const PartialPaintCase& c, std::ostream* out)
{
    *out << c.name;
}

class PartialPaintTest : public ::testing::TestWithParam<PartialPaintCase> {};

INSTANTIATE_TEST_SUITE_P(Sizes, PartialPaintTest,
                         ::testing::Values(PartialPaintCase{"dpi96_design", 96, {823, 336}},
                                           PartialPaintCase{"dpi96_stretched", 96, {1234, 504}},
                                           PartialPaintCase{"dpi144_design", 144, {1235, 504}},
                                           PartialPaintCase{"dpi144_stretched", 144, {1543, 630}},
                                           PartialPaintCase{"dpi144_shrunk", 144, {900, 367}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(PartialPaintTest, PartsPaintedInTurnShowWhatAWholePaintShows)
{
    FixedUserLocale locale;
    DisplayView view(locale);
    view.resize(GetParam().viewSize);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.renderer().createSurface(GetParam().dpi);
    // The picture once every paint asked for is done.
    const auto shown = [&view] {
        test::runEventsFor(50);
        return view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };

    // Each step changes a different mix of items: pieces of the value, the
    // time, the lamp, the temperature, the whole picture.
    view.renderer().DrawReading(reading(QStringLiteral(" 850")), AllOn);
    shown();
    view.renderer().DrawReading(reading(QStringLiteral(" 851"), 1), AllOn);
    shown();
    view.renderer().DrawReading(reading(QStringLiteral("1117"), 2, 0x0000FFFF), AllOn);
    shown();
    view.renderer().DrawReading(reading(QStringLiteral("1117"), 3, 0x000000FF), {true, false, true, true});
    shown();
    view.renderer().DrawWaitingScreen(QStringLiteral("reason"));
    shown();
    view.renderer().DrawReading(reading(QStringLiteral(" 987"), 4), AllOn);
    shown();
    view.renderer().DrawReading(reading(QStringLiteral(" 981"), 5), {false, true, true, false});
    const QImage partial = shown();

    // A resize there and back makes the view paint all of itself again.
    view.resize(GetParam().viewSize + QSize(1, 1));
    shown();
    view.resize(GetParam().viewSize);
    const QImage whole = shown();

    ASSERT_EQ(partial.size(), whole.size());
    // Scaled with filtering, a pixel's value depends a little on where the
    // part painted begins (the toolkit steps across a line in fixed point):
    // a grey level or two. A part left out differs by far more.
    const int Filtering = view.renderer().surface().size() == view.size() ? 0 : 2;
    QRect differing;
    for (int y = 0; y < partial.height(); ++y)
        for (int x = 0; x < partial.width(); ++x)
            if (std::abs(qGray(partial.pixel(x, y)) - qGray(whole.pixel(x, y))) > Filtering)
                differing |= QRect(x, y, 1, 1);
    EXPECT_TRUE(differing.isNull()) << "differs in " << differing.x() << "," << differing.y() << " "
                                    << differing.width() << "x" << differing.height();
}

}  // namespace

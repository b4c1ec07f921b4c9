#include <gtest/gtest.h>

#include "core/reading_state.h"
#include "core/user_locale.h"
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

}  // namespace

#include <gtest/gtest.h>

#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QSignalSpy>
#include <cstdlib>
#include <functional>

#include "core/reading_state.h"
#include "core/user_locale.h"
#include "window/display_renderer.h"

using namespace co2;

namespace {

constexpr std::uint32_t Red = 0x000000FF;  // 0x00BBGGRR

ReadingState reading(const QString& co2, const QString& temp = QStringLiteral("23.4"), QTime time = QTime(13, 45, 7))
{
    ReadingState r;
    r.Co2Text = co2;
    r.TempText = temp;
    r.Co2Time = QDateTime(QDate(2026, 1, 2), time);
    r.WarnColor = Red;
    return r;
}

constexpr DisplaySwitches AllOn{true, true, true, true};
constexpr DisplaySwitches AllOff{false, false, false, true};

ReadingState humid(const QString& co2, const QString& humidity = QStringLiteral("45.2"))
{
    ReadingState r = reading(co2);
    r.HumidityText = humidity;
    r.HumiditySeen = true;
    return r;
}

bool isDark(QRgb p)
{
    return qGray(p) < 128;
}

// The bounding box of the dark pixels inside an area; null when there are none.
QRect inkBounds(const QImage& image, const QRect& area)
{
    QRect ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (isDark(image.pixel(x, y)))
                ink |= QRect(x, y, 1, 1);
    return ink;
}

class DisplayRendererTest : public ::testing::TestWithParam<int> {
protected:
    DisplayRendererTest() { renderer.createSurface(GetParam()); }

    int S(int v) const { return renderer.S(v); }
    QRgb pixel(int x, int y) const { return renderer.surface().pixel(x, y); }

    FixedUserLocale locale;
    DisplayRenderer renderer{locale};
};

INSTANTIATE_TEST_SUITE_P(Dpi, DisplayRendererTest, ::testing::Values(96, 144),
                         [](const auto& info) { return std::to_string(info.param) + "dpi"; });

TEST_P(DisplayRendererTest, SurfaceIsTheDesignSizeScaledAndMapsPointsLikeTheScreen)
{
    const QImage& s = renderer.surface();
    // 823 x 1.5 = 1234.5: halves round away from zero.
    EXPECT_EQ(s.size(), GetParam() == 96 ? QSize(823, 336) : QSize(1235, 504));
    EXPECT_EQ(s.logicalDpiX(), GetParam());
    EXPECT_EQ(s.logicalDpiY(), GetParam());
    EXPECT_EQ(inkBounds(s, s.rect()), QRect()) << "a new surface is white";
}

TEST_P(DisplayRendererTest, LampFillsItsBoxInTheWarningColourAndItsBlankLeavesWhite)
{
    // At 144 DPI the box runs from (990, 135) to (1110, 255).
    const int left = S(660), top = S(90), right = S(740), bottom = S(170);
    const int cx = (left + right) / 2, cy = (top + bottom) / 2;
    const QRgb red = qRgb(255, 0, 0);

    renderer.DrawReading(reading(QStringLiteral("1234")), AllOn);
    EXPECT_EQ(pixel(cx, cy), red);
    EXPECT_EQ(pixel(left, cy), red);
    EXPECT_EQ(pixel(right - 1, cy), red);
    EXPECT_EQ(pixel(cx, top), red);
    EXPECT_EQ(pixel(cx, bottom - 1), red);
    EXPECT_EQ(pixel(left - 1, cy), qRgb(255, 255, 255));
    EXPECT_EQ(pixel(right, cy), qRgb(255, 255, 255));
    EXPECT_EQ(pixel(cx, bottom), qRgb(255, 255, 255));
    EXPECT_EQ(pixel(left + 2, top + 2), qRgb(255, 255, 255)) << "a disc, not a square";

    renderer.BlankWarningLamp();
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            ASSERT_EQ(pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
}

TEST_P(DisplayRendererTest, ValueStartsAtItsPosition)
{
    // (10, 3) at 96 DPI, (15, 5) at 144: the top-left of the text's cell.
    renderer.DrawReading(reading(QStringLiteral("8888")), AllOff);

    QFont font(renderer.fontFamily());
    font.setPointSize(200);
    const QFontMetrics metrics(font, &renderer.surface());
    const QRect glyph = metrics.boundingRect(QLatin1Char('8'));  // relative to the baseline
    const int baseline = S(3) + metrics.ascent();

    // Left of the time and below the label there is nothing but the first digit.
    const QRect firstDigit = inkBounds(renderer.surface(), QRect(0, S(60), S(150), S(270)));
    EXPECT_NEAR(firstDigit.left(), S(10) + glyph.left(), 1);
    // Right of the time and left of the temperature: the tops of later digits.
    const QRect laterDigits = inkBounds(renderer.surface(), QRect(S(340), 0, S(600) - S(340), S(174)));
    EXPECT_NEAR(laterDigits.top(), baseline + glyph.top(), 1);
}

TEST_P(DisplayRendererTest, DrawReadingRefreshesStatisticsLast)
{
    bool lampDrawnFirst = false;
    QObject::connect(&renderer, &DisplayRenderer::readingDrawn,
                     [&] { lampDrawnFirst = pixel((S(660) + S(740)) / 2, (S(90) + S(170)) / 2) == qRgb(255, 0, 0); });
    QSignalSpy drawn(&renderer, &DisplayRenderer::readingDrawn);
    renderer.DrawReading(reading(QStringLiteral("1234")), AllOn);
    EXPECT_EQ(drawn.count(), 1);
    EXPECT_TRUE(lampDrawnFirst);

    renderer.DrawWaitingScreen();
    renderer.BlankTime();
    EXPECT_EQ(drawn.count(), 1) << "only a reading refreshes the statistics";
}

// The model with humidity: its humidity stands between the time and the
// temperature at the time's size, and changes nothing else to the pixel;
// gone (unknown, switched off or blanked) it leaves exactly the picture of
// the model without humidity. With CO2_TEST_SHOTS set the pictures are saved.
TEST_P(DisplayRendererTest, HumidityChangesOnlyItsOwnPlaceAndLeavesNothingWhenGone)
{
    FixedUserLocale otherLocale;
    DisplayRenderer plain(otherLocale);
    plain.createSurface(GetParam());
    plain.DrawReading(reading(QStringLiteral(" 812")), AllOn);
    const QImage without = plain.surface();

    renderer.DrawReading(humid(QStringLiteral(" 812"), QStringLiteral("100.0")), AllOn);
    renderer.DrawReading(humid(QStringLiteral(" 812")), AllOn);
    const QImage with = renderer.surface();
    QRect differing;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                differing |= QRect(x, y, 1, 1);
    const QRect place(QPoint(S(420), S(5)), QPoint(S(604) - 1, S(55) - 1));
    ASSERT_FALSE(differing.isNull()) << "the humidity shows";
    EXPECT_TRUE(place.contains(differing))
        << differing.x() << "," << differing.y() << " " << differing.width() << "x" << differing.height();
    const QRect ink = inkBounds(with, place);
    EXPECT_NEAR(ink.left(), S(420), S(6)) << "it starts at its place";
    EXPECT_GT(ink.width(), S(80)) << "\"45.2 %\" at the time's size";

    const QString shots = qEnvironmentVariable("CO2_TEST_SHOTS");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        with.save(QDir(shots).filePath(QStringLiteral("display-humidity-%1dpi.png").arg(GetParam())));
        without.save(QDir(shots).filePath(QStringLiteral("display-no-humidity-%1dpi.png").arg(GetParam())));
    }

    const struct {
        const char* name;
        std::function<void()> removes;
    } gone[] = {
        {"unknown again", [&] { renderer.DrawReading(humid(QStringLiteral(" 812"), QString()), AllOn); }},
        {"switched off",
         [&] {
             DisplaySwitches off = AllOn;
             off.DispHumid = false;
             renderer.DrawReading(humid(QStringLiteral(" 812")), off);
         }},
        {"blanked", [&] { renderer.BlankHumidity(); }},
    };
    for (const auto& g : gone) {
        SCOPED_TRACE(g.name);
        renderer.DrawReading(humid(QStringLiteral(" 812")), AllOn);
        ASSERT_NE(renderer.surface(), without);
        g.removes();
        EXPECT_EQ(renderer.surface(), without);
    }
}

// A reading like the one shown is not drawn again, but after anything else
// was drawn it is: the picture is then the reading's, as on a new surface.
TEST_P(DisplayRendererTest, TheSameReadingAfterAnythingElseIsDrawnAgain)
{
    const ReadingState shown = humid(QStringLiteral(" 850"));
    DisplayRenderer fresh(locale);
    fresh.createSurface(GetParam());
    fresh.DrawReading(shown, AllOn);

    struct Case {
        const char* name;
        std::function<void(DisplayRenderer&)> between;
    };
    const Case cases[] = {
        {"nothing", [](DisplayRenderer&) {}},
        {"waiting_screen", [](DisplayRenderer& r) { r.DrawWaitingScreen(); }},
        {"time_blanked", [](DisplayRenderer& r) { r.BlankTime(); }},
        {"temperature_blanked", [](DisplayRenderer& r) { r.BlankTemperature(); }},
        {"lamp_blanked", [](DisplayRenderer& r) { r.BlankWarningLamp(); }},
        {"humidity_blanked", [](DisplayRenderer& r) { r.BlankHumidity(); }},
        {"new_surface", [&](DisplayRenderer& r) { r.createSurface(GetParam()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayRenderer r(locale);
        r.createSurface(GetParam());
        r.DrawReading(shown, AllOn);
        c.between(r);
        QSignalSpy drawn(&r, &DisplayRenderer::readingDrawn);
        r.DrawReading(shown, AllOn);
        EXPECT_EQ(drawn.count(), 1) << "the statistics follow every reading";
        QRect differing;
        for (int y = 0; y < r.surface().height(); ++y)
            for (int x = 0; x < r.surface().width(); ++x)
                if (std::abs(qGray(fresh.surface().pixel(x, y)) - qGray(r.surface().pixel(x, y))) > 64)
                    differing |= QRect(x, y, 1, 1);
        EXPECT_TRUE(differing.isNull()) << "differs in " << differing.x() << "," << differing.y() << " "
                                        << differing.width() << "x" << differing.height();
    }
}

// A picture drawn over an earlier one must look like the same picture drawn on
// a white surface: nothing of the earlier one may show through. Glyph edges
// may differ by a few grey levels between a font's first and later drawings,
// which is why a pixel counts only when it is clearly darker.
struct OverdrawCase {
    const char* name;
    std::function<void(DisplayRenderer&)> before;
    std::function<void(DisplayRenderer&)> after;
};

void PrintTo(const OverdrawCase& c, std::ostream* os)
{
    *os << c.name;
}

class OverdrawTest : public ::testing::TestWithParam<std::tuple<OverdrawCase, int>> {};

TEST_P(OverdrawTest, LeavesNothingOfTheEarlierPicture)
{
    const auto& [c, dpi] = GetParam();
    FixedUserLocale locale;
    DisplayRenderer overdrawn(locale);
    overdrawn.createSurface(dpi);
    c.before(overdrawn);
    c.after(overdrawn);

    DisplayRenderer fresh(locale);
    fresh.createSurface(dpi);
    c.after(fresh);

    const QImage& a = overdrawn.surface();
    const QImage& b = fresh.surface();
    QRect differing;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (qGray(b.pixel(x, y)) - qGray(a.pixel(x, y)) > 64)
                differing |= QRect(x, y, 1, 1);
    EXPECT_TRUE(differing.isNull()) << "left behind in " << differing.x() << "," << differing.y() << " "
                                    << differing.width() << "x" << differing.height();
}

const OverdrawCase OverdrawCases[] = {
    // The two trailing blanks and the opaque ground cover the fourth digit.
    {"four_digits_to_three", [](DisplayRenderer& r) { r.DrawReading(reading(QStringLiteral("1234")), AllOn); },
     [](DisplayRenderer& r) { r.DrawReading(reading(QStringLiteral(" 987")), AllOn); }},
    // The placeholder is narrower than a value by more than the unit's
    // trailing blanks: the unit must not leave a piece of its old self.
    {"value_to_placeholder", [](DisplayRenderer& r) { r.DrawReading(reading(QStringLiteral("1234")), AllOn); },
     [](DisplayRenderer& r) { r.DrawReading(reading(QStringLiteral(" ----")), AllOn); }},
    {"waiting_screen_then_reading", [](DisplayRenderer& r) { r.DrawWaitingScreen(); },
     [](DisplayRenderer& r) { r.DrawReading(reading(QStringLiteral(" 850")), AllOn); }},
    {"reading_then_waiting_screen", [](DisplayRenderer& r) { r.DrawReading(reading(QStringLiteral("1234")), AllOn); },
     [](DisplayRenderer& r) { r.DrawWaitingScreen(); }},
    {"time_loses_a_digit",
     [](DisplayRenderer& r) {
         r.DrawReading(reading(QStringLiteral(" 900"), QStringLiteral("23.4"), QTime(10, 0, 0)), AllOn);
     },
     [](DisplayRenderer& r) {
         r.DrawReading(reading(QStringLiteral(" 900"), QStringLiteral("23.4"), QTime(9, 59, 59)), AllOn);
     }},
    // Temperature display on, but no temperature known any more: blanked.
    {"temperature_lost", [](DisplayRenderer& r) { r.DrawReading(reading(QStringLiteral(" 900")), AllOn); },
     [](DisplayRenderer& r) { r.DrawReading(reading(QStringLiteral(" 900"), QString()), AllOn); }},
    {"switches_turned_off", [](DisplayRenderer& r) { r.DrawReading(reading(QStringLiteral(" 900")), AllOn); },
     [](DisplayRenderer& r) { r.DrawReading(reading(QStringLiteral(" 900")), AllOff); }},
    // The blank operations the option dialog calls remove exactly their item.
    {"blank_operations", [](DisplayRenderer& r) { r.DrawReading(reading(QStringLiteral(" 900")), AllOn); },
     [](DisplayRenderer& r) {
         r.BlankTime();
         r.BlankTemperature();
         r.BlankWarningLamp();
         r.DrawReading(reading(QStringLiteral(" 900")), AllOff);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, OverdrawTest,
                         ::testing::Combine(::testing::ValuesIn(OverdrawCases), ::testing::Values(96, 144)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_"
                                    + std::to_string(std::get<1>(info.param)) + "dpi";
                         });

}  // namespace

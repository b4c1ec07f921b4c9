#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRegion>
#include <functional>

#include "core/reading_state.h"
#include "core/user_locale.h"
#include "window/display_renderer.h"

using namespace co2;

// Where each item of the display stands and what it says: the item's ink,
// found as what one drawing adds to or changes from another, must be the
// ink of its text drawn alone at its place.

namespace {

ReadingState reading(const QString& co2, const QString& temp = QStringLiteral("23.4"))
{
    ReadingState r;
    r.Co2Text = co2;
    r.TempText = temp;
    r.Co2Time = QDateTime(QDate(2026, 1, 2), QTime(13, 45, 7));
    r.WarnColor = 0x000000FF;
    return r;
}

constexpr DisplaySwitches AllOn{true, true, true, true};
constexpr DisplaySwitches Fahrenheit{true, true, true, false};
constexpr DisplaySwitches NoTime{true, false, true, true};
constexpr DisplaySwitches NoTemperature{false, true, true, true};

bool isDark(QRgb p)
{
    return qGray(p) < 128;
}

// One text, or several, on a white surface like the renderer's.
struct TextAt {
    QString text;
    int points;
    // The top-left of the text's cell at 96 DPI; x may depend on the value.
    std::function<int(const DisplayRenderer&)> x;
    int y;
};

QImage expected(const DisplayRenderer& r, const std::vector<TextAt>& texts)
{
    QImage image(r.surface().size(), QImage::Format_RGB32);
    image.setDotsPerMeterX(r.surface().dotsPerMeterX());
    image.setDotsPerMeterY(r.surface().dotsPerMeterY());
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    for (const TextAt& t : texts) {
        QFont font(r.fontFamily());
        font.setPointSize(t.points);
        p.setFont(font);
        p.drawText(QPoint(t.x(r), r.S(t.y) + p.fontMetrics().ascent()), t.text);
    }
    return image;
}

// The width of the CO2 text at the value's size: the unit follows it.
int valueWidth(const DisplayRenderer& r, const QString& value)
{
    QFont font(r.fontFamily());
    font.setPointSize(200);
    return QFontMetrics(font, &r.surface()).horizontalAdvance(value);
}

std::function<int(const DisplayRenderer&)> At(int x)
{
    return [x](const DisplayRenderer& r) { return r.S(x); };
}

struct LayoutCase {
    const char* name;
    // Draws the picture; `without` draws it without the item (may be empty:
    // then the item is what `with` puts on a white surface).
    std::function<void(DisplayRenderer&)> with;
    std::function<void(DisplayRenderer&)> without;
    std::vector<TextAt> item;
    // The part of the surface, at 96 DPI, in which only the item has ink.
    std::function<QRect(const DisplayRenderer&)> area;
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

QRect scaled(const DisplayRenderer& r, int x, int y, int right, int bottom)
{
    return QRect(QPoint(r.S(x), r.S(y)), QPoint(r.S(right) - 1, r.S(bottom) - 1));
}

QRect everything(const DisplayRenderer& r)
{
    return r.surface().rect();
}

const QString Value = QStringLiteral("1234");

const LayoutCase LayoutCases[] = {
    {"celsius_temperature_at_604",
     [](DisplayRenderer& r) { r.DrawReading(reading(Value), AllOn); },
     [](DisplayRenderer& r) { r.DrawReading(reading(Value), NoTemperature); },
     {{QStringLiteral("23.4\u2103"), 45, At(604), 0}},
     everything},
    {"fahrenheit_temperature_at_610",
     [](DisplayRenderer& r) { r.DrawReading(reading(Value), Fahrenheit); },
     [](DisplayRenderer& r) { r.DrawReading(reading(Value), NoTemperature); },
     {{QStringLiteral("23.4\u2109"), 45, At(610), 0}},
     everything},
    {"time_at_150_5",
     [](DisplayRenderer& r) { r.DrawReading(reading(Value), AllOn); },
     [](DisplayRenderer& r) { r.DrawReading(reading(Value), NoTime); },
     {{QStringLiteral("13:45:07"), 30, At(150), 5}},
     everything},
    // Right of the value and below the lamp only the unit has ink.
    {"unit_18_right_of_the_value_at_174",
     [](DisplayRenderer& r) { r.DrawReading(reading(Value), AllOn); },
     {},
     {{QStringLiteral("ppm"), 74, [](const DisplayRenderer& r) { return valueWidth(r, Value) + r.S(18); }, 174}},
     [](const DisplayRenderer& r) {
         return QRect(QPoint(r.S(10) + valueWidth(r, Value) + 1, r.S(174)),
                      QPoint(r.surface().width() - 1, r.surface().height() - 1));
     }},
    // Above the digits and left of the time only the label has ink.
    {"label_and_its_subscript",
     [](DisplayRenderer& r) { r.DrawReading(reading(Value), AllOn); },
     {},
     {{QStringLiteral(" CO"), 35, At(10), 0},
      {QStringLiteral("2"), 25,
       [](const DisplayRenderer& r) {
           QFont font(r.fontFamily());
           font.setPointSize(35);
           return QFontMetrics(font, &r.surface()).horizontalAdvance(QStringLiteral(" CO")) + r.S(12);
       },
       14}},
     [](const DisplayRenderer& r) { return scaled(r, 0, 0, 148, 45); }},
    {"humidity_at_420_5",
     [](DisplayRenderer& r) {
         ReadingState humid = reading(Value);
         humid.HumidityText = QStringLiteral("45.2");
         r.DrawReading(humid, AllOn);
     },
     [](DisplayRenderer& r) { r.DrawReading(reading(Value), AllOn); },
     {{QStringLiteral("45.2 %"), 30, At(420), 5}},
     everything},
    {"waiting_at_70_150",
     [](DisplayRenderer& r) { r.DrawWaitingScreen(); },
     {},
     {{QStringLiteral("Waiting..."), 40, At(70), 150}},
     everything},
};

class DisplayLayoutTest : public ::testing::TestWithParam<std::tuple<LayoutCase, int>> {};

TEST_P(DisplayLayoutTest, ItemStandsAtItsPlaceWithItsText)
{
    const auto& [c, dpi] = GetParam();
    FixedUserLocale locale;
    DisplayRenderer with(locale);
    with.createSurface(dpi);
    c.with(with);
    DisplayRenderer without(locale);
    without.createSurface(dpi);
    if (c.without)
        c.without(without);

    const QImage picture = expected(with, c.item);
    const QRect area = c.area(with);
    int ink = 0;
    int wrong = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // Glyph edges may differ by a few grey levels between two
            // drawings of one text: only dark against light counts.
            const bool item = isDark(with.surface().pixel(x, y)) && !isDark(without.surface().pixel(x, y));
            const bool want = isDark(picture.pixel(x, y));
            ink += want;
            wrong += item != want;
        }
    }
    ASSERT_GT(ink, 50);
    // Glyph edges may fall either side of the threshold by a pixel or so.
    EXPECT_LE(wrong, ink / 50) << wrong << " of " << ink << " ink pixels differ";
}

INSTANTIATE_TEST_SUITE_P(Items, DisplayLayoutTest,
                         ::testing::Combine(::testing::ValuesIn(LayoutCases), ::testing::Values(96, 144)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_"
                                    + std::to_string(std::get<1>(info.param)) + "dpi";
                         });

// The value is kept as pieces, but must show what drawing it whole at once
// shows, to the pixel: kerned pairs ("11" in the fallback face) too. Compared
// where only the value has ink: below the label, the time and the
// temperature, left of the lamp and of the unit.
struct ValueCase {
    const char* name;
    QString value;
};

void PrintTo(const ValueCase& c, std::ostream* os)
{
    *os << c.name;
}

class ValuePixelsTest : public ::testing::TestWithParam<std::tuple<ValueCase, int>> {};

int differingPixels(const QImage& a, const QImage& b, const QRegion& area)
{
    int differing = 0;
    for (const QRect& r : area)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                differing += a.pixel(x, y) != b.pixel(x, y);
    return differing;
}

TEST_P(ValuePixelsTest, AreTheWholeTextDrawnAtOnce)
{
    const auto& [c, dpi] = GetParam();
    FixedUserLocale locale;
    DisplayRenderer fresh(locale);
    fresh.createSurface(dpi);
    fresh.DrawReading(reading(c.value), AllOn);
    // The same value after another: only the pieces that changed repainted.
    DisplayRenderer changed(locale);
    changed.createSurface(dpi);
    changed.DrawReading(reading(QStringLiteral(" 850")), AllOn);
    changed.DrawReading(reading(c.value), AllOn);

    QImage whole(fresh.surface().size(), QImage::Format_RGB32);
    whole.setDotsPerMeterX(fresh.surface().dotsPerMeterX());
    whole.setDotsPerMeterY(fresh.surface().dotsPerMeterY());
    whole.fill(Qt::white);
    {
        QPainter p(&whole);
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setBackground(Qt::white);
        QFont font(fresh.fontFamily());
        font.setPointSize(200);
        p.setFont(font);
        p.drawText(QPoint(fresh.S(10), fresh.S(3) + p.fontMetrics().ascent()), c.value + QStringLiteral("  "));
    }
    const int unitLeft = valueWidth(fresh, c.value) + fresh.S(18);
    const QRegion area = QRegion(QRect(QPoint(0, fresh.S(60)), QPoint(fresh.S(600) - 1, fresh.S(174) - 1)))
                         + QRect(QPoint(0, fresh.S(174)), QPoint(unitLeft - 1, whole.height() - 1));
    int ink = 0;
    for (const QRect& r : area)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                ink += isDark(whole.pixel(x, y));
    ASSERT_GT(ink, 1000) << "the digits are in the area";
    EXPECT_EQ(differingPixels(fresh.surface(), whole, area), 0);
    EXPECT_EQ(differingPixels(changed.surface(), whole, area), 0);
}

const ValueCase ValueCases[] = {
    {"four_ones", QStringLiteral("1111")},    {"ones_then_others", QStringLiteral("1150")},
    {"ones_last", QStringLiteral(" 411")},    {"ones_apart", QStringLiteral("1011")},
    {"placeholder", QStringLiteral(" ----")}, {"no_kerned_pair", QStringLiteral("9999")},
};

INSTANTIATE_TEST_SUITE_P(Values, ValuePixelsTest,
                         ::testing::Combine(::testing::ValuesIn(ValueCases), ::testing::Values(96, 144)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_"
                                    + std::to_string(std::get<1>(info.param)) + "dpi";
                         });

}  // namespace

/*
 * Checks the settings logic that needs no file: the default date format, the limits on the
 * temperature adjustment, the options handed to the readings, and the change signal of the model.
 * The first two depend on the user's locale and get it as a FixedUserLocale with chosen
 * separators. The other two work on Settings values alone, set directly or through
 * SettingsModel::update.
 */
#include <gtest/gtest.h>

#include "core/user_locale.h"
#include "settings/settings.h"
#include "settings/settings_model.h"

using namespace co2;

TEST(DefaultDateFormatTest, FieldsInTheOrderOfTheShortDatePattern)
{
    struct Case {
        const char* name;
        const char* shortDatePattern;  // "/" stands for the separator
        const char* separator;
        const char* expected;
    };
    // Only the order of the fields is taken from the pattern, not their widths: "d/M/yy" gives
    // "dd/mm/yyyy". The separator replaces each slash, so "dd/MM/yyyy" with "." gives
    // "dd.mm.yyyy". A further field such as the "g" in "ddd/MM/yyyy g" does not force the
    // fallback, but a missing day does.
    const Case cases[] = {
        {"year_first", "yyyy/MM/dd", "/", "yyyy/mm/dd"},
        {"month_first", "M/d/yyyy", "/", "mm/dd/yyyy"},
        {"day_first_with_points", "dd/MM/yyyy", ".", "dd.mm.yyyy"},
        {"year_first_with_dashes", "yyyy/MM/dd", "-", "yyyy-mm-dd"},
        {"pattern_with_its_separator_in_place", "dd.MM.yyyy", ".", "dd.mm.yyyy"},
        {"blanks_removed", "d/ M/ yyyy", ".", "dd.mm.yyyy"},
        {"two_digit_year", "d/M/yy", "/", "dd/mm/yyyy"},
        // no day, month and year once each: year, month, day
        {"empty_pattern", "", "/", "yyyy/mm/dd"},
        {"month_and_year_only", "MM/yyyy", "/", "yyyy/mm/dd"},
        {"other_field", "ddd/MM/yyyy g", "-", "dd-mm-yyyy"},
        {"era_first", "g yy/MM/dd", "/", "yyyy/mm/dd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FixedUserLocale locale({.dateSeparator = QString::fromUtf8(c.separator),
                                      .shortDatePattern = QString::fromUtf8(c.shortDatePattern)});
        EXPECT_EQ(DefaultDateFormat(locale), QString::fromUtf8(c.expected));
    }
}

TEST(TempAdjTest, LimitedToTenDegreesEitherWay)
{
    const FixedUserLocale point;
    const FixedUserLocale comma({.decimalPoint = QLatin1Char(',')});
    struct Case {
        const char* name;
        const char* text;
        // A reference, so both locales have to be declared before the table and outlive it.
        const UserLocale& locale;
        // The expected numbers are exact in binary floating point, which is why EXPECT_EQ is
        // enough here.
        float value;
        const char* shownText;
    };
    const Case cases[] = {
        {"above_the_limit", "12.5", point, 10.0f, "10.00"},
        {"below_the_limit", "-12", point, -10.0f, "-10.00"},
        {"letters", "abc", point, 0.0f, "0.00"},
        {"within_range_kept_as_typed", " 1.5 ", point, 1.5f, " 1.5 "},
        {"exponent", "1e30", point, 10.0f, "10.00"},
        // the user's separator is read, and limits are written with a point
        {"decimal_comma", "12,5", comma, 10.0f, "10.00"},
        {"decimal_comma_within_range", "-2,25", comma, -2.25f, "-2,25"},
        {"decimal_point_in_a_comma_locale", "1.5", comma, 1.5f, "1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.Option.TempAdj = QString::fromUtf8(c.text);
        // One call has two results, the number in effect and the text shown. "12,5" with a decimal
        // comma is read as 12.5, limited to 10 and rewritten as "10.00", while " 1.5 " is in range
        // and keeps even its blanks.
        ReadTempAdj(settings, c.locale);
        EXPECT_EQ(settings.InEffect.TempAdj, c.value);
        EXPECT_EQ(settings.Option.TempAdj, QString::fromUtf8(c.shownText));
        // What was written reads back as the same value.
        ReadTempAdj(settings, c.locale);
        // For the comma locale this also needs the point to be accepted, because the limited text
        // "10.00" is read again there.
        EXPECT_EQ(settings.InEffect.TempAdj, c.value);
    }
}

TEST(ReadingOptionsTest, FlagsInEffectAndLiveDialogValues)
{
    Settings settings;
    // Option and InEffect disagree on purpose, so the result shows which one was used. Celsius and
    // the levels come from InEffect, whereas the USB flag and the 5 ppm step follow the dialog
    // fields directly.
    settings.Option.Celsius = true;  // the box, not yet committed
    settings.InEffect.Celsius = false;
    settings.InEffect.Levels = {900, 1200};
    settings.Option.ALM1 = "700";  // typed, not yet committed
    settings.InputPort.USBenable = false;
    settings.Option.FivePpmStep = true;
    settings.CorrectionA = 1.05f;

    const ReadingOptions options = ReadingOptionsFrom(settings);
    EXPECT_FALSE(options.Celsius);
    EXPECT_EQ(options.Levels, (WarningLevels{900, 1200}));
    EXPECT_FALSE(options.UsbInput);
    EXPECT_TRUE(options.FivePpmStep);
    EXPECT_EQ(options.CorrectionA, 1.05f);
    // No color is set above, so this is the value that untouched Settings lead to.
    EXPECT_EQ(options.Level2Color, 0x000000FFu);
}

TEST(SettingsModelTest, TellsViewsOfEveryChangeOnce)
{
    SettingsModel model;
    int changed = 0;
    QObject::connect(&model, &SettingsModel::settingsChanged, [&changed] { ++changed; });

    model.update([](Settings& s) { s.Option.ALM1 = "900"; });
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(model.settings().Option.ALM1, "900");

    model.update([](Settings& s) { s.Option.ALM1 = "900"; });  // the same value
    EXPECT_EQ(changed, 1);

    // A view that writes back while it is told of a change.
    QObject::connect(&model, &SettingsModel::settingsChanged, &model,
                     [&model] { model.update([](Settings& s) { s.InputPort.TCPport = "6000"; }); });
    // Traced: the new correction signals once (2), the second listener then sets the port, which
    // signals again (3), and its repeated write of "6000" changes nothing, so the chain ends. If
    // equal values signalled too, the listener would call itself without end.
    model.update([](Settings& s) { s.CorrectionA = 1.1f; });
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(model.settings().InputPort.TCPport, "6000");
    EXPECT_EQ(model.settings().CorrectionA, 1.1f);
}

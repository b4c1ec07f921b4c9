/*
 * Pins down how FormatDateTime expands a pattern and how the locale objects answer. The pattern
 * table uses fixed separators, so its results do not depend on the settings of the machine. The
 * second test changes LC_ALL while one SystemUserLocale lives on and expects the next call to
 * follow.
 */
#include <gtest/gtest.h>

#include "core/date_time_format.h"
#include "core/user_locale.h"
#include "support/scoped_env.h"

using namespace co2;

TEST(DateTimeFormatTest, PatternLanguage)
{
    // The table relies on "/" and ":" as the defaults. With dotDot the same pattern characters
    // come out as dots.
    FixedUserLocale slashColon;
    FixedUserLocale dotDot({.dateSeparator = QStringLiteral("."), .timeSeparator = QStringLiteral(".")});
    const QDateTime morning(QDate(2026, 3, 7), QTime(8, 5, 9));
    const QDateTime evening(QDate(1999, 12, 31), QTime(23, 59, 58));

    struct Case {
        const char* name;
        const char* pattern;
        const UserLocale& locale;
        const QDateTime& when;
        const char* expected;
    };
    const Case cases[] = {
        {"date_and_time", "yyyy/mm/dd hh:mm:ss", slashColon, morning, "2026/03/07 08:05:09"},
        {"separators_from_the_locale", "dd/mm/yyyy hh:mm:ss", dotDot, morning, "07.03.2026 08.05.09"},
        {"two_digit_year", "yy/mm/dd", slashColon, evening, "99/12/31"},
        {"hour_without_leading_zero", "h:mm:ss", slashColon, morning, "8:05:09"},
        {"hour_without_leading_zero_evening", "h:mm:ss", slashColon, evening, "23:59:58"},
        // "mm" is minutes only right after an hour token
        {"mm_after_seconds_is_month", "hh:mm:ss mm", slashColon, morning, "08:05:09 03"},
        {"mm_before_hour_is_month", "mm hh", slashColon, morning, "03 08"},
        {"file_name_pattern", "yyyymmdd_hhmmss", slashColon, morning, "20260307_080509"},
        {"upper_case_tokens", "YYYY-MM-DD", slashColon, morning, "2026-03-07"},
        {"other_characters_stand", "[dd] x", slashColon, morning, "[07] x"},
        {"empty", "", slashColon, morning, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.pattern), c.when, c.locale), QString::fromUtf8(c.expected));
    }
}

TEST(UserLocaleTest, SystemLocaleFollowsTheEnvironmentAtEachUse)
{
    // Made before the variable is set, so answers fixed at construction would not follow the
    // changes below.
    SystemUserLocale locale;
    const test::ScopedEnv lcAll("LC_ALL", QStringLiteral("ja_JP.UTF-8"));
    EXPECT_TRUE(locale.isJapanese());
    EXPECT_EQ(locale.dateSeparator(), "/");

    qputenv("LC_ALL", "de_DE.UTF-8");
    EXPECT_FALSE(locale.isJapanese());
    EXPECT_EQ(locale.dateSeparator(), ".");
    // The German decimal sign is the comma, which makes "1,5" one and a half.
    EXPECT_EQ(locale.toDouble("1,5"), 1.5);
    EXPECT_EQ(locale.toDouble("1.500"), std::nullopt);  // no group separators

    qputenv("LC_ALL", "C");
    EXPECT_EQ(locale.toDouble(" 12.5 "), 12.5);
    EXPECT_EQ(locale.toDouble("abc"), std::nullopt);
    // Refused although number parsers commonly accept it, so this text cannot bring a NaN into
    // later arithmetic.
    EXPECT_EQ(locale.toDouble("nan"), std::nullopt);
}

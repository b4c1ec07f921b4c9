#include <gtest/gtest.h>

#include "core/date_pattern.h"
#include "core/user_locale.h"
#include "support/scoped_env.h"

using namespace co2;

TEST(DateTimeFormatTest, PatternLanguage)
{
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
        // compared by case folding, as the toolkit compares: the long s is an s
        {"long_s_folds_to_s", "\u017F\u017F hH", slashColon, morning, "09 08"},
        {"token_cut_short_at_the_end", "yyy", slashColon, morning, "26y"},
        {"other_characters_stand", "[dd] x", slashColon, morning, "[07] x"},
        {"empty", "", slashColon, morning, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.pattern), c.when, c.locale), QString::fromUtf8(c.expected));
    }
}

// What the pattern writes, it reads back: every field it holds, under any
// locale's separators. The language has no quoting and no 12-hour clock;
// plain characters (Japanese ones too) stand as they are.
TEST(DatePatternTest, ReadsBackWhatItWrote)
{
    FixedUserLocale slashColon;
    FixedUserLocale dotDot({.dateSeparator = QStringLiteral("."), .timeSeparator = QStringLiteral(".")});
    FixedUserLocale wide({.dateSeparator = QStringLiteral(" - "), .timeSeparator = QString::fromUtf8("時")});
    const QDateTime morning(QDate(2026, 3, 7), QTime(8, 5, 9));
    const QDateTime evening(QDate(1999, 12, 31), QTime(23, 59, 58));

    struct Case {
        const char* name;
        const char* pattern;
        const UserLocale& locale;
        const QDateTime& when;
        const char* written;
        const char* fields;  // what the text holds: y, m, d, h, n (minutes), s
    };
    const Case cases[] = {
        {"stamp", "yyyy/mm/dd hh:mm:ss", slashColon, morning, "2026/03/07 08:05:09", "ymdhns"},
        {"locale_separators", "dd/mm/yyyy hh:mm:ss", dotDot, morning, "07.03.2026 08.05.09", "ymdhns"},
        {"separators_of_several_characters", "yyyy/mm/dd hh:mm:ss", wide, evening, "1999 - 12 - 31 23時59時58",
         "ymdhns"},
        {"two_digit_year", "yy/mm/dd", slashColon, morning, "26/03/07", "ymd"},
        {"hour_without_zero_morning", "h:mm:ss", slashColon, morning, "8:05:09", "hns"},
        {"hour_without_zero_evening", "h:mm:ss", slashColon, evening, "23:59:58", "hns"},
        // an hour without leading zero right before minutes: one digit or two
        {"hour_then_minutes_morning", "yyyymmdd hmmss", slashColon, morning, "20260307 80509", "ymdhns"},
        {"hour_then_minutes_evening", "yyyymmdd hmmss", slashColon, evening, "19991231 235958", "ymdhns"},
        {"month_after_seconds", "hh:mm:ss mm", slashColon, morning, "08:05:09 03", "mhns"},
        {"japanese_texts", "yyyy年mm月dd日 hh時mm分ss秒", slashColon, evening, "1999年12月31日 23時59分58秒", "ymdhns"},
        {"commas_and_letters", "dd, mm, yyyy at hh:mm:ss", slashColon, morning, "07, 03, 2026 at 08:05:09", "ymdhns"},
        {"upper_case_tokens", "YYYY-MM-DD HH:MM:SS", slashColon, morning, "2026-03-07 08:05:09", "ymdhns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DatePattern pattern(QString::fromUtf8(c.pattern));
        const QString written = pattern.format(c.when, c.locale);
        EXPECT_EQ(written, QString::fromUtf8(c.written));
        const std::optional<DatePattern::Fields> read = pattern.parse(written.toUtf8());
        ASSERT_TRUE(read.has_value());
        const QByteArray held(c.fields);
        const QDate d = c.when.date();
        const QTime t = c.when.time();
        EXPECT_EQ(read->year, held.contains('y') ? d.year() : -1);
        EXPECT_EQ(read->month, held.contains('m') ? d.month() : -1);
        EXPECT_EQ(read->day, held.contains('d') ? d.day() : -1);
        EXPECT_EQ(read->hour, held.contains('h') ? t.hour() : -1);
        EXPECT_EQ(read->minute, held.contains('n') ? t.minute() : -1);
        EXPECT_EQ(read->second, held.contains('s') ? t.second() : -1);
    }
}

TEST(DatePatternTest, RefusesTextThatDoesNotFollowThePattern)
{
    const DatePattern pattern(QString::fromUtf8("yyyy年mm月dd日 hh:mm:ss"));
    const char* texts[] = {
        "2026年03月07日 08:05",       // cut short
        "2026年03月07日 08:05:09 x",  // more after it
        "2026-03-07 08:05:09",        // other plain characters
        "26年03月07日 08:05:09",      // a year of two digits for four
        "2026年3月07日 08:05:09",     // a month without its leading zero
        "",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(pattern.parse(QByteArrayView(text)).has_value());
    }
}

// The order of the date's fields, for stamps written under another format:
// letters that are no token are no field.
TEST(DatePatternTest, DateOrderCountsTokensOnly)
{
    struct Case {
        const char* pattern;
        const char* order;
    };
    const Case cases[] = {
        {"yyyy/mm/dd hh:mm:ss", "ymd"},
        {"mm/dd/yy hh:mm:ss", "mdy"},
        {"dd de mm de yyyy hh:mm:ss", "dmy"},  // the d of "de" is a plain character
        {"hh:mm:ss mm/dd/yyyy", "mdy"},        // after the seconds "mm" is the month again
        {"yyyy年mm月dd日", "ymd"},
        {"hh:mm:ss", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(DatePattern(QString::fromUtf8(c.pattern)).dateOrder(), QByteArray(c.order));
    }
}

// A kept pattern writes what the text it was last given says: a changed
// date format takes effect at the next stamp, and back again.
TEST(DatePatternTest, KeptPatternFollowsItsText)
{
    FixedUserLocale locale;
    const QDateTime morning(QDate(2026, 3, 7), QTime(8, 5, 9));
    KeptDatePattern asWritten;
    KeptDatePattern stamps(KeptDatePattern::Kind::ForStamps);
    struct Case {
        const char* text;
        const char* asWritten;
        const char* stamp;
    };
    const Case cases[] = {
        {"yyyy/mm/dd", "2026/03/07", "2026/03/07 08:05:09"},
        {"yyyy/mm/dd", "2026/03/07", "2026/03/07 08:05:09"},
        {"dd.mm", "07.03", "07.03 08:05:09"},
        {"", "", "08:05:09"},
        {"yyyy/mm/dd", "2026/03/07", "2026/03/07 08:05:09"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(asWritten.of(QString::fromUtf8(c.text)).format(morning, locale), QString::fromUtf8(c.asWritten));
        EXPECT_EQ(stamps.of(QString::fromUtf8(c.text)).format(morning, locale), QString::fromUtf8(c.stamp));
    }
}

// The answers are kept between uses, but never past a change of the
// variable in effect: each row sets the variables and asks again.
TEST(UserLocaleTest, SystemLocaleAnswersFollowEveryChangeOfTheVariableInEffect)
{
    const test::ScopedEnv keepAll("LC_ALL", std::nullopt);
    const test::ScopedEnv keepTime("LC_TIME", std::nullopt);
    const test::ScopedEnv keepMessages("LC_MESSAGES", std::nullopt);
    const test::ScopedEnv keepLang("LANG", std::nullopt);
    // Begins as LANG does, and names no locale the C library reads.
    const test::ScopedEnv language("LANGUAGE", QStringLiteral("ja_JP.UTF-8"));
    SystemUserLocale locale;
    struct Case {
        const char* name;
        const char* lcAll;  // nullptr: unset
        const char* lcTime;
        const char* lang;
        bool japanese;
        const char* dateSeparator;
        const char* timeSeparator;
        const char* shortDatePattern;
    };
    const Case cases[] = {
        {"lang_alone", nullptr, nullptr, "de_DE.UTF-8", false, ".", ":", "dd/MM/yy"},
        {"time_category_over_lang", nullptr, "fi_FI.UTF-8", "de_DE.UTF-8", false, ".", ".", "d/M/yyyy"},
        {"time_category_changed_lang_kept", nullptr, "en_US.UTF-8", "de_DE.UTF-8", false, "/", ":", "M/d/yy"},
        {"lc_all_over_both", "ja_JP.UTF-8", "en_US.UTF-8", "de_DE.UTF-8", true, "/", ":", "yyyy/MM/dd"},
        {"back_to_the_category", nullptr, "fi_FI.UTF-8", "ja_JP.UTF-8", true, ".", ".", "d/M/yyyy"},
        {"empty_lc_all_counts_as_unset", "", "en_US.UTF-8", "ja_JP.UTF-8", true, "/", ":", "M/d/yy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto set = [](const char* name, const char* value) {
            if (value)
                qputenv(name, value);
            else
                qunsetenv(name);
        };
        set("LC_ALL", c.lcAll);
        set("LC_TIME", c.lcTime);
        set("LANG", c.lang);
        EXPECT_EQ(locale.isJapanese(), c.japanese);
        EXPECT_EQ(locale.dateSeparator(), QString::fromUtf8(c.dateSeparator));
        EXPECT_EQ(locale.timeSeparator(), QString::fromUtf8(c.timeSeparator));
        EXPECT_EQ(locale.shortDatePattern(), QString::fromUtf8(c.shortDatePattern));
    }
}

TEST(UserLocaleTest, SystemLocaleFollowsTheEnvironmentAtEachUse)
{
    SystemUserLocale locale;
    const test::ScopedEnv lcAll("LC_ALL", QStringLiteral("ja_JP.UTF-8"));
    EXPECT_TRUE(locale.isJapanese());
    EXPECT_EQ(locale.dateSeparator(), "/");

    qputenv("LC_ALL", "de_DE.UTF-8");
    EXPECT_FALSE(locale.isJapanese());
    EXPECT_EQ(locale.dateSeparator(), ".");
    EXPECT_EQ(locale.toDouble("1,5"), 1.5);
    EXPECT_EQ(locale.toDouble("1.500"), std::nullopt);  // no group separators

    qputenv("LC_ALL", "C");
    EXPECT_EQ(locale.toDouble(" 12.5 "), 12.5);
    EXPECT_EQ(locale.toDouble("abc"), std::nullopt);
    EXPECT_EQ(locale.toDouble("nan"), std::nullopt);
}

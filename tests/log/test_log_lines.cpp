#include <gtest/gtest.h>

#include "core/reading_state.h"
#include "core/user_locale.h"
#include "log/csv_file.h"
#include "log/log_lines.h"

using namespace co2;

namespace {

const QDateTime At(QDate(2024, 5, 1), QTime(14, 3, 27));

}  // namespace

TEST(LogLinesTest, RawAndMagicTableLines)
{
    const FixedUserLocale locale;
    // Bytes as received, upper-case hex, a comma after each, then the time.
    EXPECT_EQ(RawLine({0x50, 0x0B, 0xA1, 0xFC, 0x0D, 0x00, 0x00, 0x00}, At, locale),
              "50,0B,A1,FC,0D,00,00,00, 14:03:27");
    EXPECT_EQ(MagicTableLine({}), "00,00,00,00,00,00,00,00, Magic_table");
    EXPECT_EQ(MagicTableLine({0xFF, 0x01, 0xab, 0, 0, 0, 0, 0x10}), "FF,01,AB,00,00,00,00,10, Magic_table");

    FixedUserLocale dotted({.timeSeparator = QStringLiteral(".")});
    EXPECT_EQ(RawLine({}, At, dotted), "00,00,00,00,00,00,00,00, 14.03.27");  // the locale's separator
    EXPECT_EQ(ReadingHeader(true), "DateTime, CO2(ppm), Temp(C)");
    EXPECT_EQ(ReadingHeader(false), "DateTime, CO2(ppm), Temp(F)");
}

TEST(LogLinesTest, ReadingLine)
{
    struct Case {
        const char* name;
        const char* dateFormat;
        const char* co2;
        const char* expected;
    };
    const Case cases[] = {
        // Two blanks after the comma below 1000: the CO2 text carries one.
        {"below_1000", "yyyy/mm/dd", " 812", "2024/05/01 14:03:27,  812, 23.4"},
        {"from_1000", "yyyy/mm/dd", "1012", "2024/05/01 14:03:27, 1012, 23.4"},
        {"bad_value", "yyyy/mm/dd", " ----", "2024/05/01 14:03:27,  ----, 23.4"},
        // The pattern is trimmed: no date format leaves no leading blank.
        {"empty_date_format", "", " 812", "14:03:27,  812, 23.4"},
        {"blank_date_format", "   ", " 812", "14:03:27,  812, 23.4"},
        {"other_order", "dd/mm/yy", " 812", "01/05/24 14:03:27,  812, 23.4"},
        // A stamp holding the field separator stands in quotes, as CSV has it;
        // a quote inside it is doubled.
        {"comma_in_date", "dd, mm, yyyy", " 812", "\"01, 05, 2024 14:03:27\",  812, 23.4"},
        {"comma_and_quote_in_date", "\"dd\", mm", " 812", "\"\"\"01\"\", 05 14:03:27\",  812, 23.4"},
    };
    const FixedUserLocale locale;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadingState reading;
        reading.Co2Time = At;
        reading.Co2Text = QString::fromLatin1(c.co2);
        reading.TempText = QStringLiteral("23.4");
        EXPECT_EQ(ReadingLine(reading, QString::fromLatin1(c.dateFormat), locale), c.expected);
    }
}

TEST(LogLinesTest, StatisticsTexts)
{
    const FixedUserLocale locale;
    ReadingState reading;
    EXPECT_FALSE(StatisticsTextsOf(reading, "yyyy/mm/dd", locale)) << "no data yet";

    // Readings counted while no temperature was known give a count but no
    // extremes: still nothing to show.
    reading.Co2Count = 3;
    reading.Co2Sum = 2400.0f;
    EXPECT_FALSE(StatisticsTextsOf(reading, "yyyy/mm/dd", locale));

    reading = ReadingState{};
    reading.Co2Count = 1;
    reading.Co2Sum = 812.0f;
    reading.Co2Max = reading.Co2Min = 812.0f;
    reading.Co2MaxTime = reading.Co2MinTime = QDateTime(QDate(2024, 5, 1), QTime(9, 3, 7));
    const auto one = StatisticsTextsOf(reading, "yyyy/mm/dd", locale);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->max, "Max:  812");
    EXPECT_EQ(one->min, "Min:  812");
    EXPECT_EQ(one->ave, "Ave: 812.0");
    EXPECT_EQ(one->var, "Vari: 0");
    EXPECT_EQ(one->maxHint, "2024/05/01 9:03:07");  // "h": no leading zero

    reading.Co2Count = 3;
    reading.Co2Sum = 812.0f + 1234.0f + 1000.0f;
    reading.Co2Max = 1234.0f;
    const auto three = StatisticsTextsOf(reading, "", locale);
    ASSERT_TRUE(three);
    EXPECT_EQ(three->max, "Max: 1234");
    EXPECT_EQ(three->ave, "Ave: 1015.3");
    EXPECT_EQ(three->var, "Vari: 422");
    EXPECT_EQ(three->minHint, " 9:03:07") << "the hint's pattern is not trimmed";
}

TEST(LogLinesTest, Captions)
{
    EXPECT_EQ(QString::fromLatin1(CaptionEmpty), "Logging data ");
    EXPECT_EQ(CaptionWithCount(20001), "Logging data  : 20001");
}

TEST(CsvFileTest, FileNames)
{
    const FixedUserLocale locale;
    const QDateTime afterMidnight(QDate(2024, 5, 2), QTime(0, 0, 10));
    // The first "mm" is the month, the one after the hour the minutes.
    EXPECT_EQ(DateTimeFileName("/d/", At, locale), "/d/2024-05-01 14-03.csv");
    EXPECT_EQ(DailyFileName("/d/", afterMidnight, locale), "/d/2024-05-01.csv");
    EXPECT_EQ(DailyFileName("/d/", QDateTime(QDate(2024, 3, 1), QTime(0, 0, 5)), locale), "/d/2024-02-29.csv");
    EXPECT_EQ(DailyFileName("/d/", QDateTime(QDate(2025, 1, 1), QTime(0, 0, 5)), locale), "/d/2024-12-31.csv");
    FixedUserLocale other({.dateSeparator = QStringLiteral("."), .timeSeparator = QStringLiteral(".")});
    EXPECT_EQ(DateTimeFileName("", At, other), "2024-05-01 14-03.csv") << "no separator of the locale";
}

TEST(CsvFileTest, SaveFolderAndExtension)
{
    struct Case {
        const char* name;
        const char* chosen;
        const char* expected;
    };
    const Case cases[] = {
        {"no_extension_gets_csv", "/d/data", "/d/data.csv"},
        {"other_extension_stays", "/d/data.txt", "/d/data.txt"},
        {"bare_dot_gets_a_second_dot", "/d/data.", "/d/data..csv"},
        {"csv_stays", "/d/data.csv", "/d/data.csv"},
        {"dot_in_folder_is_no_extension", "/d.x/data", "/d.x/data.csv"},
        {"blank_and_odd_characters_kept", "/d/a b;c", "/d/a b;c.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WithCsvExtension(QString::fromUtf8(c.chosen)), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(SaveFolderPath("/save", "/settings"), "/save/");
    EXPECT_EQ(SaveFolderPath("/save/", "/settings"), "/save/");
    EXPECT_EQ(SaveFolderPath("", "/settings"), "/settings/");
    EXPECT_EQ(SaveFolderPath("", ""), "") << "no folder is known: none is guessed";
}

TEST(CsvFileTest, BytesOfAFile)
{
    // CR LF after every line, a final CR LF; the RAW extras before it, the
    // label without a line break of its own; UTF-8 without byte-order mark.
    EXPECT_EQ(CsvBytes("H\r\nA\r\n", std::nullopt), QByteArray("H\r\nA\r\n\r\n"));
    EXPECT_EQ(CsvBytes("H\r\n", RawExtras{"00, Magic_table", "Sensor 1"}),
              QByteArray("H\r\n00, Magic_table\r\nSensor 1\r\n"));
    EXPECT_EQ(CsvBytes(QString::fromUtf8("2024年05月01日\r\n"), std::nullopt), QByteArray("2024\xE5\xB9\xB4"
                                                                                          "05\xE6\x9C\x88"
                                                                                          "01\xE6\x97\xA5\r\n\r\n"));
}

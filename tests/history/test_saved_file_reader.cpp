#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <vector>

#include "history/saved_file_reader.h"
#include "settings/settings_test_files.h"

using namespace co2;

namespace {

qint64 At(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toMSecsSinceEpoch();
}

struct Expected {
    qint64 msecs;
    int co2;
    int tenths;
    bool fahrenheit;
};

struct ReaderCase {
    const char* name;
    const char* fileName;
    const char* dateFormat;
    QByteArray bytes;
    SavedFile::Kind kind;
    std::vector<Expected> points;
    int skippedLines;
};

class SavedFileReaderTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(SavedFileReaderTest, ReadsWhatTheSavesWrote)
{
    const ReaderCase& c = GetParam();
    const SavedFile file = ReadSavedFile(c.bytes, QString::fromUtf8(c.fileName), QString::fromUtf8(c.dateFormat));
    EXPECT_EQ(file.kind, c.kind);
    EXPECT_EQ(file.skippedLines, c.skippedLines);
    ASSERT_EQ(file.points.size(), c.points.size());
    for (std::size_t i = 0; i < c.points.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(file.points[i].msecs, c.points[i].msecs);
        EXPECT_EQ(file.points[i].co2, c.points[i].co2);
        EXPECT_EQ(file.points[i].tenths, c.points[i].tenths);
        EXPECT_EQ(file.points[i].fahrenheit(), c.points[i].fahrenheit);
    }
}

using K = SavedFile::Kind;

INSTANTIATE_TEST_SUITE_P(
    Files, SavedFileReaderTest,
    ::testing::Values(
        // The header's unit goes with every reading; blanks pad small values.
        ReaderCase{"celsius_header", "2026-05-01.csv", "yyyy/mm/dd",
                   "DateTime, CO2(ppm), Temp(C)\r\n2026/05/01 14:03:27,  812, 23.4\r\n"
                   "2026/05/01 14:03:29, 1012, -1.5\r\n\r\n",
                   K::Readings,
                   {{At(2026, 5, 1, 14, 3, 27), 812, 234, false}, {At(2026, 5, 1, 14, 3, 29), 1012, -15, false}},
                   0},
        ReaderCase{"fahrenheit_header", "x.csv", "yyyy/mm/dd",
                   "DateTime, CO2(ppm), Temp(F)\r\n2026/05/01 14:03:27,  812, 74.1\r\n\r\n", K::Readings,
                   {{At(2026, 5, 1, 14, 3, 27), 812, 741, true}}, 0},
        // A reading whose CO2 failed keeps its time and temperature.
        ReaderCase{"failed_co2_kept_as_gap", "x.csv", "yyyy/mm/dd",
                   "DateTime, CO2(ppm), Temp(C)\r\n2026/05/01 14:03:27,  ----, 23.4\r\n\r\n", K::Readings,
                   {{At(2026, 5, 1, 14, 3, 27), -1, 234, false}}, 0},
        // A thinned file is the same lines with wider gaps.
        ReaderCase{"thinned", "x.csv", "yyyy/mm/dd",
                   "DateTime, CO2(ppm), Temp(C)\r\n2026/05/01 10:00:00,  700, 21.0\r\n"
                   "2026/05/01 10:24:00,  900, 21.5\r\n\r\n",
                   K::Readings,
                   {{At(2026, 5, 1, 10, 0, 0), 700, 210, false}, {At(2026, 5, 1, 10, 24, 0), 900, 215, false}}, 0},
        // The date format decides the order of the date's numbers; two-digit
        // years are this century; separators are whatever the locale had.
        ReaderCase{"day_first_format", "x.csv", "dd.mm.yy",
                   "DateTime, CO2(ppm), Temp(C)\r\n02.05.26 09.10.11,  650, 20.0\r\n\r\n", K::Readings,
                   {{At(2026, 5, 2, 9, 10, 11), 650, 200, false}}, 0},
        // Written under another format: a leading four-digit year still reads.
        ReaderCase{"format_changed_since", "x.csv", "dd/mm",
                   "DateTime, CO2(ppm), Temp(C)\r\n2026-05-02 09:10:11,  650, 20.0\r\n\r\n", K::Readings,
                   {{At(2026, 5, 2, 9, 10, 11), 650, 200, false}}, 0},
        // No date in the lines: the nightly file's name gives the day.
        ReaderCase{"no_date_daily_name", "2026-05-01.csv", "",
                   "DateTime, CO2(ppm), Temp(C)\r\n23:59:58,  700, 21.0\r\n\r\n", K::Readings,
                   {{At(2026, 5, 1, 23, 59, 58), 700, 210, false}}, 0},
        // No date, saved at 01:30: a time that goes back lies a day earlier.
        ReaderCase{"no_date_across_midnight", "2026-05-02 01-30.csv", "",
                   "DateTime, CO2(ppm), Temp(C)\r\n23:00:00,  700, 21.0\r\n00:30:00,  720, 21.0\r\n"
                   "01:29:00,  740, 21.0\r\n\r\n",
                   K::Readings,
                   {{At(2026, 5, 1, 23, 0, 0), 700, 210, false},
                    {At(2026, 5, 2, 0, 30, 0), 720, 210, false},
                    {At(2026, 5, 2, 1, 29, 0), 740, 210, false}},
                   0},
        ReaderCase{"no_date_unknown_name", "mine.csv", "",
                   "DateTime, CO2(ppm), Temp(C)\r\n23:00:00,  700, 21.0\r\n\r\n", K::Broken, {}, 1},
        // A line cut by a crash is skipped; the rest of the file counts.
        ReaderCase{"cut_line_skipped", "x.csv", "yyyy/mm/dd",
                   "DateTime, CO2(ppm), Temp(C)\r\n2026/05/01 14:03:27,  812, 23.4\r\n2026/05/01 14:0",
                   K::Readings, {{At(2026, 5, 1, 14, 3, 27), 812, 234, false}}, 1},
        ReaderCase{"impossible_date_skipped", "x.csv", "yyyy/mm/dd",
                   "DateTime, CO2(ppm), Temp(C)\r\n2026/02/30 14:03:27,  812, 23.4\r\n"
                   "2026/05/01 25:03:27,  812, 23.4\r\n2026/05/01 14:03:27,  99999, 23.4\r\n"
                   "2026/05/01 14:03:27,  812, 23.4\r\n\r\n",
                   K::Readings, {{At(2026, 5, 1, 14, 3, 27), 812, 234, false}}, 3},
        ReaderCase{"byte_order_mark", "x.csv", "yyyy/mm/dd",
                   "\xEF\xBB\xBF" "DateTime, CO2(ppm), Temp(C)\n2026/05/01 14:03:27,  812, 23.4\n", K::Readings,
                   {{At(2026, 5, 1, 14, 3, 27), 812, 234, false}}, 0},
        // A RAW log holds frames, no readings.
        ReaderCase{"raw_skipped", "x.csv", "yyyy/mm/dd",
                   "D0,D1,D2,D3,D4,D5,D6,D7, Time\r\n50,0B,A1,FC,0D,00,00,00, 14:03:27\r\n"
                   "00,00,00,00,00,00,00,00, Magic_table\r\nsensor\r\n",
                   K::Raw, {}, 0},
        ReaderCase{"other_csv_broken", "x.csv", "yyyy/mm/dd", "a,b,c\r\n1,2,3\r\n", K::Broken, {}, 0},
        ReaderCase{"header_only_broken", "x.csv", "yyyy/mm/dd", "DateTime, CO2(ppm), Temp(C)\r\n\r\n", K::Broken,
                   {}, 0},
        ReaderCase{"empty_broken", "x.csv", "yyyy/mm/dd", "", K::Broken, {}, 0},
        ReaderCase{"binary_broken", "x.csv", "yyyy/mm/dd", QByteArray("\x00\xFF\x10, ,\n", 8), K::Broken, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SavedFolderTest, ReadsEveryCsvAndNamesTheFilesItCouldNotRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    using co2::test::writeBytes;
    ASSERT_TRUE(writeBytes(dir.filePath("2026-05-01.csv"),
                           "DateTime, CO2(ppm), Temp(C)\r\n2026/05/01 10:00:00,  700, 21.0\r\n\r\n"));
    ASSERT_TRUE(writeBytes(dir.filePath("2026-05-02 08-00.csv"),
                           "DateTime, CO2(ppm), Temp(F)\r\n2026/05/02 07:59:00,  900, 70.0\r\n\r\n"));
    ASSERT_TRUE(writeBytes(dir.filePath("2026-05-02 09-00.csv"), "D0,D1,D2,D3,D4,D5,D6,D7, Time\r\n\r\n"));
    ASSERT_TRUE(writeBytes(dir.filePath("notes.csv"), "shopping list\r\n"));
    ASSERT_TRUE(writeBytes(dir.filePath("readme.txt"), "DateTime, CO2(ppm), Temp(C)\r\n"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.csv"));  // not a file: not read, not named

    const SavedFolder folder = ReadSavedFolder(dir.path(), "yyyy/mm/dd");
    ASSERT_EQ(folder.points.size(), 2u);
    EXPECT_EQ(folder.points[0].co2, 700);
    EXPECT_EQ(folder.points[1].co2, 900);
    EXPECT_TRUE(folder.points[1].fahrenheit());
    EXPECT_EQ(folder.rawFiles, 1);
    EXPECT_EQ(folder.brokenFiles, QStringList{"notes.csv"});

    // No folder, or a file where the folder should be: nothing, no harm.
    EXPECT_TRUE(ReadSavedFolder(QString(), "yyyy/mm/dd").points.empty());
    EXPECT_TRUE(ReadSavedFolder(dir.filePath("readme.txt") + "/", "yyyy/mm/dd").points.empty());
}

}  // namespace

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/reading_state.h"
#include "core/user_locale.h"
#include "history/saved_file_reader.h"
#include "log/csv_file.h"
#include "log/log_lines.h"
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
        ReaderCase{"celsius_header",
                   "2026-05-01.csv",
                   "yyyy/mm/dd",
                   "DateTime, CO2(ppm), Temp(C)\r\n2026/05/01 14:03:27,  812, 23.4\r\n"
                   "2026/05/01 14:03:29, 1012, -1.5\r\n\r\n",
                   K::Readings,
                   {{At(2026, 5, 1, 14, 3, 27), 812, 234, false}, {At(2026, 5, 1, 14, 3, 29), 1012, -15, false}},
                   0},
        ReaderCase{"fahrenheit_header",
                   "x.csv",
                   "yyyy/mm/dd",
                   "DateTime, CO2(ppm), Temp(F)\r\n2026/05/01 14:03:27,  812, 74.1\r\n\r\n",
                   K::Readings,
                   {{At(2026, 5, 1, 14, 3, 27), 812, 741, true}},
                   0},
        // A reading whose CO2 failed keeps its time and temperature.
        ReaderCase{"failed_co2_kept_as_gap",
                   "x.csv",
                   "yyyy/mm/dd",
                   "DateTime, CO2(ppm), Temp(C)\r\n2026/05/01 14:03:27,  ----, 23.4\r\n\r\n",
                   K::Readings,
                   {{At(2026, 5, 1, 14, 3, 27), -1, 234, false}},
                   0},
        // A thinned file is the same lines with wider gaps.
        ReaderCase{"thinned",
                   "x.csv",
                   "yyyy/mm/dd",
                   "DateTime, CO2(ppm), Temp(C)\r\n2026/05/01 10:00:00,  700, 21.0\r\n"
                   "2026/05/01 10:24:00,  900, 21.5\r\n\r\n",
                   K::Readings,
                   {{At(2026, 5, 1, 10, 0, 0), 700, 210, false}, {At(2026, 5, 1, 10, 24, 0), 900, 215, false}},
                   0},
        // The date format decides the order of the date's numbers; two-digit
        // years are this century; separators are whatever the locale had.
        ReaderCase{"day_first_format",
                   "x.csv",
                   "dd.mm.yy",
                   "DateTime, CO2(ppm), Temp(C)\r\n02.05.26 09.10.11,  650, 20.0\r\n\r\n",
                   K::Readings,
                   {{At(2026, 5, 2, 9, 10, 11), 650, 200, false}},
                   0},
        // Written under another format: a leading four-digit year still reads.
        ReaderCase{"format_changed_since",
                   "x.csv",
                   "dd/mm",
                   "DateTime, CO2(ppm), Temp(C)\r\n2026-05-02 09:10:11,  650, 20.0\r\n\r\n",
                   K::Readings,
                   {{At(2026, 5, 2, 9, 10, 11), 650, 200, false}},
                   0},
        // The same, under a format with plain letters: "de" holds no day.
        ReaderCase{"format_changed_since_to_one_with_letters",
                   "x.csv",
                   "dd de mm de yyyy",
                   "DateTime, CO2(ppm), Temp(C)\r\n02/05/2026 09:10:11,  650, 20.0\r\n\r\n",
                   K::Readings,
                   {{At(2026, 5, 2, 9, 10, 11), 650, 200, false}},
                   0},
        // No date in the lines: the nightly file's name gives the day.
        ReaderCase{"no_date_daily_name",
                   "2026-05-01.csv",
                   "",
                   "DateTime, CO2(ppm), Temp(C)\r\n23:59:58,  700, 21.0\r\n\r\n",
                   K::Readings,
                   {{At(2026, 5, 1, 23, 59, 58), 700, 210, false}},
                   0},
        // No date, saved at 01:30: a time that goes back lies a day earlier.
        ReaderCase{"no_date_across_midnight",
                   "2026-05-02 01-30.csv",
                   "",
                   "DateTime, CO2(ppm), Temp(C)\r\n23:00:00,  700, 21.0\r\n00:30:00,  720, 21.0\r\n"
                   "01:29:00,  740, 21.0\r\n\r\n",
                   K::Readings,
                   {{At(2026, 5, 1, 23, 0, 0), 700, 210, false},
                    {At(2026, 5, 2, 0, 30, 0), 720, 210, false},
                    {At(2026, 5, 2, 1, 29, 0), 740, 210, false}},
                   0},
        // A later save of the same minute carries " (n)": the name still dates it.
        ReaderCase{"no_date_second_save_of_a_minute",
                   "2026-05-02 01-30 (2).csv",
                   "",
                   "DateTime, CO2(ppm), Temp(C)\r\n01:29:00,  740, 21.0\r\n\r\n",
                   K::Readings,
                   {{At(2026, 5, 2, 1, 29, 0), 740, 210, false}},
                   0},
        ReaderCase{"no_date_unknown_name",
                   "mine.csv",
                   "",
                   "DateTime, CO2(ppm), Temp(C)\r\n23:00:00,  700, 21.0\r\n\r\n",
                   K::Broken,
                   {},
                   1},
        // A line cut by a crash is skipped; the rest of the file counts.
        ReaderCase{"cut_line_skipped",
                   "x.csv",
                   "yyyy/mm/dd",
                   "DateTime, CO2(ppm), Temp(C)\r\n2026/05/01 14:03:27,  812, 23.4\r\n2026/05/01 14:0",
                   K::Readings,
                   {{At(2026, 5, 1, 14, 3, 27), 812, 234, false}},
                   1},
        ReaderCase{"impossible_date_skipped",
                   "x.csv",
                   "yyyy/mm/dd",
                   "DateTime, CO2(ppm), Temp(C)\r\n2026/02/30 14:03:27,  812, 23.4\r\n"
                   "2026/05/01 25:03:27,  812, 23.4\r\n2026/05/01 14:03:27,  99999, 23.4\r\n"
                   "2026/05/01 14:03:27,  812, 23.4\r\n\r\n",
                   K::Readings,
                   {{At(2026, 5, 1, 14, 3, 27), 812, 234, false}},
                   3},
        // A temperature beyond what a point holds reads as no reading.
        ReaderCase{"temperature_beyond_a_point_skipped",
                   "x.csv",
                   "yyyy/mm/dd",
                   "DateTime, CO2(ppm), Temp(C)\r\n2026/05/01 14:03:27,  812, 3276.7\r\n"
                   "2026/05/01 14:03:29,  812, 3822.8\r\n2026/05/01 14:03:31,  812, -3276.9\r\n\r\n",
                   K::Readings,
                   {{At(2026, 5, 1, 14, 3, 27), 812, 32767, false}},
                   2},
        ReaderCase{"byte_order_mark",
                   "x.csv",
                   "yyyy/mm/dd",
                   "\xEF\xBB\xBF"
                   "DateTime, CO2(ppm), Temp(C)\n2026/05/01 14:03:27,  812, 23.4\n",
                   K::Readings,
                   {{At(2026, 5, 1, 14, 3, 27), 812, 234, false}},
                   0},
        // A RAW log holds frames, no readings.
        ReaderCase{"raw_skipped",
                   "x.csv",
                   "yyyy/mm/dd",
                   "D0,D1,D2,D3,D4,D5,D6,D7, Time\r\n50,0B,A1,FC,0D,00,00,00, 14:03:27\r\n"
                   "00,00,00,00,00,00,00,00, Magic_table\r\nsensor\r\n",
                   K::Raw,
                   {},
                   0},
        ReaderCase{"other_csv_broken", "x.csv", "yyyy/mm/dd", "a,b,c\r\n1,2,3\r\n", K::Broken, {}, 0},
        ReaderCase{
            "header_only_broken", "x.csv", "yyyy/mm/dd", "DateTime, CO2(ppm), Temp(C)\r\n\r\n", K::Broken, {}, 0},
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

// Every date format the log can write reads back: the lines are written by
// the log's own writer and read by the chart's reader.
TEST(SavedFileRoundTripTest, EveryDateFormatTheLogWritesReadsBack)
{
    struct Row {
        const char* name;
        const char* dateFormat;
        FixedUserLocale::Values locale;
    };
    const Row rows[] = {
        {"year_first_slashes", "yyyy/mm/dd", {}},
        {"no_separators", "yyyymmdd", {}},       // one run of eight digits
        {"commas_in_date", "dd, mm, yyyy", {}},  // the stamp is quoted
        {"day_first_two_digit_year", "dd.mm.yy", {}},
        {"month_first", "mm/dd/yyyy", {}},
        {"locale_separators", "yyyy/mm/dd", {.dateSeparator = "-", .timeSeparator = "."}},
        {"japanese_literals", "yyyy年mm月dd日", {}},
        {"letters_in_either_case", "YYYY-MM-DD", {}},
        {"hour_in_date_format", "yyyy/mm/dd h", {}},
        {"hour_then_minutes_in_date_format", "yyyymmdd hmm", {}},  // 904, then 1004
        {"plain_letters", "dd de mm de yyyy", {}},
        {"no_date_named_file", "", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FixedUserLocale locale(row.locale);
        const QString format = QString::fromUtf8(row.dateFormat);
        QString text = ReadingHeader(true) + "\r\n";
        const QDateTime first(QDate(2026, 5, 1), QTime(9, 4, 5));
        for (int i = 0; i < 3; ++i) {
            ReadingState reading;
            reading.Co2Time = first.addSecs(i * 3600);
            reading.Co2Text = i == 2 ? QStringLiteral("1012") : QStringLiteral(" 812");
            reading.TempText = QStringLiteral("23.4");
            text += ReadingLine(reading, format, locale) + "\r\n";
        }
        const SavedFile file = ReadSavedFile(CsvBytes(text, std::nullopt), "2026-05-01.csv", format);
        EXPECT_EQ(file.kind, SavedFile::Kind::Readings);
        EXPECT_EQ(file.skippedLines, 0);
        ASSERT_EQ(file.points.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(file.points[i].msecs, first.addSecs(i * 3600).toMSecsSinceEpoch());
            EXPECT_EQ(file.points[i].co2, i == 2 ? 1012 : 812);
            EXPECT_EQ(file.points[i].tenths, 234);
        }
    }
}

// The model with humidity writes a fourth column once it knows one; its
// lines, and the three-column ones of a log before or without it, read back
// with the humidity where there was one. A quoted stamp with ", " in it is
// never taken for a field.
TEST(SavedFileRoundTripTest, HumidityColumnReadsBackWhereThereWasOne)
{
    struct Row {
        const char* name;
        bool header;                          // the header names the column
        std::vector<const char*> humidities;  // empty: none known at that line
        std::vector<int> expected;            // tenths, -1 for none
    };
    const Row rows[] = {
        {"without_the_column", false, {"", "", ""}, {-1, -1, -1}},
        {"with_the_column", true, {"45.2", "0.0", "100.0"}, {452, 0, 1000}},
        {"column_came_midway", true, {"", "24.8", ""}, {-1, 248, -1}},
    };
    for (const char* format : {"yyyy/mm/dd", "dd, mm, yyyy"}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(format) + " " + row.name);
            const FixedUserLocale locale;
            QString text = ReadingHeader(true, row.header) + "\r\n";
            const QDateTime first(QDate(2026, 5, 1), QTime(9, 4, 5));
            for (int i = 0; i < 3; ++i) {
                ReadingState reading;
                reading.Co2Time = first.addSecs(i * 60);
                reading.Co2Text = QStringLiteral(" 812");
                reading.TempText = QStringLiteral("23.4");
                reading.HumidityText = QString::fromLatin1(row.humidities[std::size_t(i)]);
                text += ReadingLine(reading, QString::fromLatin1(format), locale) + "\r\n";
            }
            const SavedFile file = ReadSavedFile(CsvBytes(text, std::nullopt), "2026-05-01.csv", format);
            EXPECT_EQ(file.kind, SavedFile::Kind::Readings);
            EXPECT_EQ(file.skippedLines, 0);
            ASSERT_EQ(file.points.size(), 3u);
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(file.points[i].msecs, first.addSecs(int(i) * 60).toMSecsSinceEpoch());
                EXPECT_EQ(file.points[i].co2, 812);
                EXPECT_EQ(file.points[i].tenths, 234);
                EXPECT_EQ(file.points[i].humidity, row.expected[i]);
            }
        }
    }

    // Under the column's header a fourth field that is no humidity is a bad
    // line; a file without the header has no fourth column to read.
    const SavedFile bad = ReadSavedFile("DateTime, CO2(ppm), Temp(C), RH(%)\r\n"
                                        "2026/05/01 09:04:05,  812, 23.4, 100.1\r\n"
                                        "2026/05/01 09:04:07,  812, 23.4, -1.0\r\n"
                                        "2026/05/01 09:04:09,  812, 23.4, wet\r\n"
                                        "2026/05/01 09:04:10,  812, 23.4, -0.0\r\n"
                                        "2026/05/01 09:04:11,  812, 23.4, 50.0\r\n",
                                        "2026-05-01.csv", "yyyy/mm/dd");
    EXPECT_EQ(bad.skippedLines, 4);
    ASSERT_EQ(bad.points.size(), 1u);
    EXPECT_EQ(bad.points[0].humidity, 500);
}

// Lines arrive in pieces cut anywhere; a line far longer than any reading
// is skipped without being held.
TEST(SavedFileParserTest, PiecesCutAnywhereReadAsTheWhole)
{
    const QByteArray bytes = "\xEF\xBB\xBF"
                             "DateTime, CO2(ppm), Temp(C)\r\n2026/05/01 14:03:27,  812, 23.4\r\n"
                             + QByteArray(100'000, 'x') + "\r\n2026/05/01 14:03:29, 1012, -1.5\r\n\r\n";
    for (const int piece : {1, 2, 7, 4096, 1 << 20}) {
        SCOPED_TRACE(piece);
        SavedFileParser parser("x.csv", "yyyy/mm/dd");
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            parser.feed(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(piece, bytes.size() - at)));
        const SavedFile file = parser.finish();
        EXPECT_EQ(file.kind, SavedFile::Kind::Readings);
        ASSERT_EQ(file.points.size(), 2u);
        EXPECT_EQ(file.points[1].co2, 1012);
        EXPECT_EQ(file.skippedLines, 1);
    }
    // No log: the parser says so at the header and wants no more.
    SavedFileParser other("x.csv", "yyyy/mm/dd");
    EXPECT_FALSE(other.feed("a,b,c\r\n1,2,3\r\n"));
    EXPECT_EQ(other.finish().kind, SavedFile::Kind::Broken);
}

// What the folder holds besides logs: entries that are no regular file are
// named and never opened for a read that waits (a FIFO without a writer
// would wait forever), and a folder named *.csv is passed over in silence.
TEST(SavedFolderTest, NamesEntriesThatAreNoRegularFileAndNeverWaitsOnThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(co2::test::writeBytes(dir.filePath("2026-05-01.csv"),
                                      "DateTime, CO2(ppm), Temp(C)\r\n2026/05/01 10:00:00,  700, 21.0\r\n\r\n"));
    const QByteArray fifo = QFile::encodeName(dir.filePath("pipe"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(dir.filePath("pipe"), dir.filePath("link-to-fifo.csv")));
    ASSERT_TRUE(QFile::link(dir.filePath("gone"), dir.filePath("dangling.csv")));  // unreadable as root, too
    ASSERT_TRUE(QFile::link(dir.filePath("2026-05-01.csv"), dir.filePath("link-to-log.csv")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.csv"));

    // Should the read wait on the FIFO, a writer comes after a while so the
    // test fails instead of hanging.
    std::atomic<bool> finished{false};
    std::atomic<bool> rescued{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 100 && !finished; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!finished) {
            rescued = true;
            const int fd = ::open(fifo.constData(), O_RDWR | O_NONBLOCK);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ::close(fd);
        }
    });
    const SavedFolder folder = ReadSavedFolder(dir.path(), "yyyy/mm/dd");
    finished = true;
    watchdog.join();
    EXPECT_FALSE(rescued) << "the read waited on the FIFO";
    EXPECT_EQ(folder.brokenFiles, (QStringList{"dangling.csv", "link-to-fifo.csv"}));
    ASSERT_EQ(folder.points.size(), 2u);  // the log and the link to it: one reading, merged later
    EXPECT_EQ(folder.points[0].co2, 700);
}

// Readings dated after the given instant are left out and counted; the rest
// come sorted, whatever the order of the files.
TEST(SavedFolderTest, LeavesOutAndCountsReadingsDatedAfterTheLimit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(co2::test::writeBytes(dir.filePath("a.csv"),
                                      "DateTime, CO2(ppm), Temp(C)\r\n2027/01/01 10:00:00,  900, 21.0\r\n"
                                      "2026/05/01 10:00:02,  710, 21.0\r\n\r\n"));
    ASSERT_TRUE(co2::test::writeBytes(dir.filePath("b.csv"),
                                      "DateTime, CO2(ppm), Temp(C)\r\n2026/05/01 10:00:00,  700, 21.0\r\n\r\n"));
    const SavedFolder folder = ReadSavedFolder(dir.path(), "yyyy/mm/dd", At(2026, 5, 2, 0, 0, 0));
    EXPECT_EQ(folder.futureReadings, 1);
    ASSERT_EQ(folder.points.size(), 2u);
    EXPECT_EQ(folder.points[0].co2, 700);
    EXPECT_EQ(folder.points[1].co2, 710);
}

// A load on a worker thread reports how far it is and stops when told.
TEST(SavedFolderTest, ReportsProgressAndStopsWhenCalledOff)
{
    QTemporaryDir dir;
    QByteArray big = "DateTime, CO2(ppm), Temp(C)\r\n";
    while (big.size() < 3 * (1 << 20))
        big += "2026/05/01 10:00:00,  700, 21.0\r\n";
    ASSERT_TRUE(co2::test::writeBytes(dir.filePath("a.csv"), big));
    ASSERT_TRUE(co2::test::writeBytes(dir.filePath("b.csv"), big));

    std::vector<std::pair<qint64, qint64>> seen;
    FolderLoadControl watch;
    watch.progress = [&](qint64 done, qint64 total) { seen.emplace_back(done, total); };
    const SavedFolder whole = ReadSavedFolder(dir.path(), "yyyy/mm/dd", std::numeric_limits<qint64>::max(), watch);
    EXPECT_FALSE(whole.stopped);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front().first, 0);
    EXPECT_EQ(seen.back().first, 2 * big.size());
    EXPECT_EQ(seen.back().second, 2 * big.size());

    std::atomic<bool> stop{false};
    FolderLoadControl callOff;
    callOff.stop = &stop;
    callOff.progress = [&](qint64 done, qint64) {
        if (done > 0)
            stop = true;
    };
    const SavedFolder part = ReadSavedFolder(dir.path(), "yyyy/mm/dd", std::numeric_limits<qint64>::max(), callOff);
    EXPECT_TRUE(part.stopped);
    EXPECT_TRUE(part.points.empty());
}

}  // namespace

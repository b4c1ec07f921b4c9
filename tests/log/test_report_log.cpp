#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

#include "log/csv_file.h"
#include "log/log_lines.h"
#include "log_fixture.h"
#include "support/small_disk.h"

using namespace co2;
using co2::test::LogFixture;

namespace {

// A file that cannot be opened gives a marker text, because an empty array would look the same as
// a file that exists but holds nothing.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Returns bare names in name order, so that a test can compare the whole list at once. Files with
// another extension do not show up here; the tests that look for leftovers list the folder with
// QDir::Hidden instead.
QStringList csvFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
}

// A failed ASSERT_TRUE leaves only this helper, and the calling test goes on. Opening for writing
// empties a file that is already there, and QFile's destructor closes it, so the bytes can be read
// back once the helper returns.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Keeps the log's lines as the log tells them, as text: what every reader
// of the log must get back, whatever way the log holds them.
class RecordedLines final : public LogObserver {
public:
    void logReset(const QString& header) override { lines = {header}; }
    void lineAppended(const QString& line) override { lines.push_back(line); }
    void oldestLinesRemoved(int count) override { lines.erase(lines.begin() + 1, lines.begin() + 1 + count); }
    void captionChanged(const QString&) override {}

    // A file's bytes: the header and every n-th line from the first, each
    // with CR LF, then the RAW extras, then CR LF.
    QByteArray fileBytes(int n, const QString& rawExtras = QString()) const
    {
        QString text = lines.first() + "\r\n";
        for (qsizetype i = 1; i < lines.size(); i += std::max(n, 1))
            text += lines[i] + "\r\n";
        return (text + rawExtras + "\r\n").toUtf8();
    }

    QStringList lines;
};

}  // namespace

// A full log, after many of its oldest lines went, saved in full and
// thinned: every byte as the lines were made, in any script.
TEST(ReportLogTest, FullLogSavesAreTheLinesByteForByte)
{
    struct Case {
        const char* name;
        bool raw;
        const char* dateFormat;
        int lines;  // made, of which the newest 20000 stay
        int factor;
    };
    const Case cases[] = {
        {"readings", false, "yyyy/mm/dd", 20000, -1},
        {"readings_after_many_went", false, "yyyy/mm/dd", 47011, -1},
        {"japanese_date_format", false, "yyyy年mm月dd日", 26000, -1},
        {"quoted_stamp", false, "dd, \"mm\", yyyy", 23000, -1},
        {"thinned_to_12", false, "yyyy/mm/dd", 31000, -12},
        {"thinned_to_720", false, "yyyy/mm/dd", 31000, -720},
        {"raw_at_its_bound", true, "yyyy/mm/dd", 29000, -1},
        {"raw_thinned_to_360", true, "yyyy/mm/dd", 29000, -360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogFixture f;
        RecordedLines recorded;
        f.log.setObserver(&recorded);
        f.environment.dateFormatValue = QString::fromUtf8(c.dateFormat);
        f.environment.label = QString::fromUtf8("Sensor µ 入");
        f.environment.table = {0, 1, 2, 3, 4, 5, 6, 0xFF};
        f.log.setRawMode(c.raw);
        for (int i = 0; i < c.lines; ++i) {
            if (c.raw)
                f.frame(test::PlainFrame(ItemCo2, 400 + unsigned(i % 1600)));
            else
                f.reading(400 + unsigned(i % 1600), 700);
            if (c.raw && i % 8 == 0)
                f.clock.advance(1000);
        }
        ASSERT_EQ(f.lineCount(), 1 + 20000);
        ASSERT_EQ(recorded.lines.size(), f.lineCount());
        for (const int i : {0, 1, 2, 9999, 19999, 20000})
            EXPECT_EQ(f.line(i), recorded.lines[i]) << "line " << i;
        const QString extras = c.raw ? QString::fromUtf8("00,01,02,03,04,05,06,FF, Magic_table\r\nSensor µ 入")
                                     : QString();
        const QByteArray expected = recorded.fileBytes(-c.factor, extras);
        EXPECT_EQ(f.log.csvBytesOfLog(-c.factor), expected);
        EXPECT_EQ(f.log.csvBytes(f.log.ThinLog(-c.factor)), expected);
        ASSERT_TRUE(f.log.ScheduledSave(QDateTime(QDate(2024, 5, 2), QTime(8, 0)), c.factor));
        EXPECT_EQ(readFile(f.folder.filePath("2024-05-02 08-00.csv")), expected);
        f.log.setObserver(nullptr);
    }
}

TEST(ReportLogTest, ResetAndAppendsSetLinesAndCaption)
{
    LogFixture f;
    f.log.ResetLog();
    EXPECT_EQ(f.lineCount(), 1);
    EXPECT_EQ(f.line(0), "DateTime, CO2(ppm), Temp(C)");
    EXPECT_EQ(f.log.caption(), "Logging data ");

    f.clock.dateTime = QDateTime(QDate(2024, 5, 1), QTime(14, 3, 27));
    f.reading(812);
    f.reading(1012);
    EXPECT_EQ(f.lineCount(), 3);
    EXPECT_EQ(f.line(1), "2024/05/01 14:03:27,  812, 23.4");
    // The step is two seconds when none is given: the first reading was logged at 14:03:27, then
    // the clock moved, so the second carries 14:03:29.
    EXPECT_EQ(f.line(2), "2024/05/01 14:03:29, 1012, 23.4");
    EXPECT_EQ(f.log.caption(), "Logging data  : 2");

    // The unit of the header is the one at the reset; a reset ends the
    // statistics period.
    f.environment.celsius = false;
    // The header is stored text, so changing the unit alone does not touch it; only the reset
    // builds it again.
    EXPECT_EQ(f.line(0), "DateTime, CO2(ppm), Temp(C)");
    f.log.ResetLog();
    EXPECT_EQ(f.line(0), "DateTime, CO2(ppm), Temp(F)");
    EXPECT_EQ(f.state.Co2Count, 0);
    // The start values lie outside the CO2 range on either side, so the first reading that counts
    // for the extremes replaces both.
    EXPECT_EQ(f.state.Co2Max, -1.0f);
    EXPECT_EQ(f.state.Co2Min, 100000.0f);
    EXPECT_EQ(f.state.Co2Sum, 0.0f);
}

TEST(ReportLogTest, SizeLimit)
{
    struct Case {
        const char* name;
        int maxRecords;
        int readings;
        int dataLines;
        int captionNumber;
    };
    // With a limit of 1, the second reading makes two data lines, the caption reads 2, and the
    // trim takes the log back to one. The same happens at 20000, where the caption stays at 20001
    // however many readings follow.
    const Case cases[] = {
        // The caption is set before the trim, so it reads one more.
        {"one_record", 1, 5, 1, 2},
        {"limit_zero_counts_as_one", 0, 3, 1, 2},
        {"below_the_limit", 20000, 10, 10, 10},
        {"full_default_log", 20000, 20005, 20000, 20001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogFixture f;
        f.environment.maxRecordsValue = c.maxRecords;
        for (int i = 0; i < c.readings; ++i)
            f.reading(400 + unsigned(i % 1000), 1000);
        EXPECT_EQ(f.lineCount(), c.dataLines + 1);
        EXPECT_EQ(f.line(0), "DateTime, CO2(ppm), Temp(C)") << "the header stays";
        EXPECT_EQ(f.log.caption(), CaptionWithCount(c.captionNumber));
        // The newest line is the last reading, the oldest kept follows on.
        const int last = c.readings - 1;
        // For 20005 readings, last is 20004 and the value wraps to 400 + 4, so the final line must
        // hold "404, 23.4".
        EXPECT_TRUE(f.line(f.lineCount() - 1).contains(QStringLiteral("%1, 23.4").arg(400 + last % 1000)));
    }
}

TEST(ReportLogTest, LoweringTheLimitShrinksByOneLinePerReading)
{
    LogFixture f;
    for (int i = 0; i < 200; ++i)
        f.reading(500, 1000);
    f.environment.maxRecordsValue = 100;
    f.reading(600, 1000);
    // The 200 data lines become 201 with the new reading, and two are dropped because the log is
    // still over its limit of 100. A lowered limit is thus reached step by step, not in one cut.
    EXPECT_EQ(f.lineCount(), 1 + 199) << "two lines went, one came";
    for (int i = 0; i < 98; ++i)
        f.reading(600, 1000);
    // Each of the 98 readings takes one line off on balance: 199 - 98 = 101.
    EXPECT_EQ(f.lineCount(), 1 + 101);
    f.reading(600, 1000);
    // 101 lines become 102, and dropping two lands exactly on the limit.
    EXPECT_EQ(f.lineCount(), 1 + 100);
    f.reading(600, 1000);
    // Here 100 lines become 101, only one above the limit, so a single line goes; dropping two
    // would make the log swing between 99 and 100.
    EXPECT_EQ(f.lineCount(), 1 + 100) << "at the limit, one goes for one";
}

TEST(ReportLogTest, NoReadingLineWhileNoTemperatureIsKnown)
{
    LogFixture f;
    f.co2(800);  // before the first temperature item
    EXPECT_EQ(f.lineCount(), 1);
    f.reading(810);
    EXPECT_EQ(f.lineCount(), 2);
    // A temperature item with a bad checksum empties the temperature.
    f.frame(SensorFrame{ItemTemperature, 0x12, 0x89, 0x00, 0x0D, 0, 0, 0});
    f.co2(820);
    EXPECT_EQ(f.lineCount(), 2);
    f.temperature();
    // It is the CO2 item that appends the line, using the temperature known at that moment, so the
    // temperature has to be sent first.
    f.co2(830);
    EXPECT_EQ(f.lineCount(), 3);
    // The readings without a temperature count for the average only.
    EXPECT_EQ(f.state.Co2Count, 4);
    // Had the 800 sent before the first temperature counted for the extremes, the minimum would be
    // 800. The count of 4 covers 800, 810, 820 and 830.
    EXPECT_EQ(f.state.Co2Min, 810.0f);
}

TEST(ReportLogTest, RawModeLogsEveryFrameAsReceived)
{
    LogFixture f;
    f.reading(700);
    f.log.setRawMode(true);
    EXPECT_EQ(f.lineCount(), 1) << "a switch restarts the log";
    EXPECT_EQ(f.line(0), "D0,D1,D2,D3,D4,D5,D6,D7, Time");
    f.clock.dateTime = QDateTime(QDate(2024, 5, 1), QTime(14, 3, 27));
    f.co2(0x0BA1);                                 // a plain CO2 item
    f.frame(SensorFrame{1, 2, 3, 4, 5, 6, 7, 8});  // fails every test
    ASSERT_EQ(f.lineCount(), 3) << "no reading lines, but every frame";
    // The fourth byte is the low byte of the sum of the first three: 50 + 0B + A1 = FC in hex. The
    // next frame breaks that rule and is logged all the same.
    EXPECT_EQ(f.line(1), "50,0B,A1,FC,0D,00,00,00, 14:03:27");
    EXPECT_EQ(f.line(2), "01,02,03,04,05,06,07,08, 14:03:27");
    EXPECT_EQ(f.log.caption(), "Logging data  : 2");
    // The switch to RAW mode cleared the count of the 700 ppm reading, so this 1 is the valid CO2
    // frame; the broken frame adds nothing.
    EXPECT_EQ(f.state.Co2Count, 1) << "the statistics go on";

    // No trimming at the limit in RAW mode.
    f.environment.maxRecordsValue = 1;
    f.frame(SensorFrame{});
    EXPECT_EQ(f.lineCount(), 4);

    f.log.setRawMode(false);
    EXPECT_EQ(f.line(0), "DateTime, CO2(ppm), Temp(C)");
    EXPECT_EQ(f.lineCount(), 1);
}

TEST(ReportLogTest, ThinLog)
{
    struct Case {
        const char* name;
        int dataLines;
        int n;
        std::vector<int> kept;  // data line numbers, the header always first
    };
    // Data line k is kept when k - 1 is a multiple of n, so 25 lines thinned by 12 leave 1, 13 and
    // 25. A factor of zero must not be used as a divisor and keeps everything, just as 1 does.
    const Case cases[] = {
        {"every_12th_from_the_first", 25, 12, {1, 13, 25}},
        {"only_the_first_for_720", 25, 720, {1}},
        {"one_keeps_everything", 3, 1, {1, 2, 3}},
        {"zero_keeps_everything", 3, 0, {1, 2, 3}},
        {"header_only", 0, 12, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogFixture f;
        for (int i = 0; i < c.dataLines; ++i)
            f.reading(401 + unsigned(i), 1000);
        // The lines are copied before ThinLog is called, and the text ends with CR LF after its
        // last line, even when only the header is left.
        QString expected = f.line(0) + QStringLiteral("\r\n");
        for (const int k : c.kept)
            expected += f.line(k) + QStringLiteral("\r\n");
        EXPECT_EQ(f.log.ThinLog(c.n), expected);
    }
}

// The model with humidity: the first humidity adds the column to the
// header of the log it comes into, lines carry it while it is known, and a
// save writes both; a reset while it is known starts with the column.
TEST(ReportLogTest, HumidityAddsAFourthColumn)
{
    LogFixture f;
    f.clock.dateTime = QDateTime(QDate(2024, 5, 1), QTime(14, 3, 27));
    f.reading(812);
    EXPECT_EQ(f.line(0), "DateTime, CO2(ppm), Temp(C)");
    f.frame(test::PlainFrame(ItemHumidity, 4520));
    f.reading(1012);
    EXPECT_EQ(f.line(0), "DateTime, CO2(ppm), Temp(C), RH(%)");
    EXPECT_EQ(f.line(1), "2024/05/01 14:03:27,  812, 23.4") << "a line already logged stays";
    EXPECT_EQ(f.line(2), "2024/05/01 14:03:29, 1012, 23.4, 45.2");
    SensorFrame bad = test::PlainFrame(ItemHumidity, 4520);
    ++bad[3];
    f.frame(bad);
    f.reading(900);
    EXPECT_EQ(f.line(3), "2024/05/01 14:03:31,  900, 23.4") << "no humidity known, no fourth field";
    EXPECT_EQ(f.line(0), "DateTime, CO2(ppm), Temp(C), RH(%)");

    ASSERT_TRUE(f.log.ScheduledSave(f.clock.now(), -1));
    QFile saved(f.log.lastSavedPath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("DateTime, CO2(ppm), Temp(C), RH(%)\r\n"
                                          "2024/05/01 14:03:27,  812, 23.4\r\n"
                                          "2024/05/01 14:03:29, 1012, 23.4, 45.2\r\n"
                                          "2024/05/01 14:03:31,  900, 23.4\r\n\r\n"));
    EXPECT_EQ(f.line(0), "DateTime, CO2(ppm), Temp(C)") << "reset while none is known";
    f.frame(test::PlainFrame(ItemHumidity, 4520));
    f.log.ResetLog();
    EXPECT_EQ(f.line(0), "DateTime, CO2(ppm), Temp(C), RH(%)");
}

TEST(ReportLogTest, ScheduledSaveWritesTheExactBytes)
{
    LogFixture f;
    f.clock.dateTime = QDateTime(QDate(2024, 5, 1), QTime(14, 3, 27));
    f.reading(812);
    // A negative factor asks for a file named by date and time, with every line in it.
    ASSERT_TRUE(f.log.ScheduledSave(f.clock.now(), -1));
    EXPECT_EQ(csvFiles(f.folder.path()), QStringList{"2024-05-01 14-03.csv"});
    EXPECT_EQ(readFile(f.folder.filePath("2024-05-01 14-03.csv")),
              QByteArray("DateTime, CO2(ppm), Temp(C)\r\n2024/05/01 14:03:27,  812, 23.4\r\n\r\n"));
    EXPECT_EQ(f.lineCount(), 1) << "a good save restarts the log";

    f.log.setRawMode(true);
    f.environment.label = QString::fromUtf8("Sensor \xC2\xB5 1.40");
    f.environment.table = {0, 1, 2, 3, 4, 5, 6, 0xFF};
    f.frame(test::PlainFrame(ItemCo2, 812));
    // The file name comes from the time passed in, not from the clock: the name says 2 May 08-00,
    // while the logged frame keeps its own time of 14:03:29.
    ASSERT_TRUE(f.log.ScheduledSave(QDateTime(QDate(2024, 5, 2), QTime(8, 0)), -1));
    // 812 ppm is 032C in hex, and 50 + 03 + 2C gives the check byte 7F. The label is written as
    // UTF-8, so its micro sign takes two bytes.
    EXPECT_EQ(readFile(f.folder.filePath("2024-05-02 08-00.csv")),
              QByteArray("D0,D1,D2,D3,D4,D5,D6,D7, Time\r\n50,03,2C,7F,0D,00,00,00, 14:03:29\r\n"
                         "00,01,02,03,04,05,06,FF, Magic_table\r\nSensor \xC2\xB5 1.40\r\n"));
}

TEST(ReportLogTest, MidnightSaveWritesThePreviousDayAndRestartsWithTheReading)
{
    struct Case {
        const char* name;
        int factor;
        int readingsBefore;
        QTime firstReadingOfTheDay;
        bool saved;
    };
    // A midnight save needs a factor above zero, enough lines and a first reading soon after
    // midnight. The last three cases each break one of these conditions and leave the others met.
    const Case cases[] = {
        {"ten_seconds_past_midnight", 1, 12, QTime(0, 0, 10), true},
        {"thinned_by_12", 12, 30, QTime(0, 0, 10), true},
        {"thirty_seconds_is_too_late", 1, 12, QTime(0, 0, 30), false},
        {"ten_readings_are_too_few", 1, 9, QTime(0, 0, 10), false},
        {"switched_off", 0, 12, QTime(0, 0, 10), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogFixture f;
        f.environment.factor = c.factor;
        f.clock.dateTime = QDateTime(QDate(2024, 5, 1), QTime(23, 50));
        for (int i = 0; i < c.readingsBefore; ++i)
            f.reading(500 + unsigned(i), 10000);
        // Taken before the midnight reading, because that reading saves and restarts the log. It
        // also shows that the reading itself must not end up in the old day's file.
        const QString before = f.log.ThinLog(c.factor);
        f.clock.dateTime = QDateTime(QDate(2024, 5, 2), c.firstReadingOfTheDay);
        f.reading(900);
        if (c.saved) {
            EXPECT_EQ(csvFiles(f.folder.path()), QStringList{"2024-05-01.csv"});
            EXPECT_EQ(readFile(f.folder.filePath("2024-05-01.csv")), (before + "\r\n").toUtf8());
            ASSERT_EQ(f.lineCount(), 2) << "the new log starts with the midnight reading";
            EXPECT_EQ(f.line(1), "2024/05/02 " + c.firstReadingOfTheDay.toString("hh:mm:ss") + ",  900, 23.4");
            // The readings that follow within the window do not save again.
            f.reading(901);
            EXPECT_EQ(csvFiles(f.folder.path()).size(), 1);
            EXPECT_EQ(f.lineCount(), 3);
        } else {
            EXPECT_TRUE(csvFiles(f.folder.path()).isEmpty());
            // Without a save nothing is cleared: the header, the earlier readings and the one
            // after midnight are all there.
            EXPECT_EQ(f.lineCount(), c.readingsBefore + 2);
        }
    }
}

TEST(ReportLogTest, RawLogIsSavedAtItsSizeLimit)
{
    LogFixture f;
    f.environment.factor = 1;
    f.log.setRawMode(true);
    f.clock.dateTime = QDateTime(QDate(2024, 5, 1), QTime(23, 59, 50));
    // The line count includes the header, so this stops one frame short of the limit.
    for (int i = 0; i < RawSaveLineCount - 2; ++i)
        f.frame(test::PlainFrame(ItemCo2, 800));
    EXPECT_EQ(f.lineCount(), RawSaveLineCount - 1);
    EXPECT_TRUE(csvFiles(f.folder.path()).isEmpty()) << "no midnight save in RAW mode either";
    f.clock.dateTime = QDateTime(QDate(2024, 5, 2), QTime(0, 0, 10));
    f.frame(test::PlainFrame(ItemCo2, 800));
    // The name carries the date and time of the save, not the previous day, since the size limit
    // caused it and not midnight.
    EXPECT_EQ(csvFiles(f.folder.path()), QStringList{"2024-05-02 00-00.csv"});
    EXPECT_EQ(f.lineCount(), 1);
    const QByteArray bytes = readFile(f.folder.filePath("2024-05-02 00-00.csv"));
    // The frame that reaches the limit is in the file too, as the log is saved after the append.
    EXPECT_EQ(bytes.count("\r\n"), RawSaveLineCount + 2) << "every line, the table line, the end";
}

TEST(ReportLogTest, FailedScheduledSaveKeepsTheLog)
{
    struct Case {
        const char* name;
        const char* saveFolder;  // relative to the test folder; "" for none at all
    };
    const Case cases[] = {
        {"folder_missing", "missing/deeper"},
        {"folder_is_a_file", "file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogFixture f;
        writeFile(f.folder.filePath("file"), "x");
        f.environment.saveFolderValue = f.folder.filePath(QString::fromLatin1(c.saveFolder));
        f.environment.factor = 1;
        f.clock.dateTime = QDateTime(QDate(2024, 5, 1), QTime(23, 59));
        for (int i = 0; i < 12; ++i)
            f.reading(500, 1000);
        f.clock.dateTime = QDateTime(QDate(2024, 5, 2), QTime(0, 0, 10));
        f.reading(600);
        EXPECT_EQ(f.lineCount(), 14) << "nothing lost, the reading appended";
        EXPECT_EQ(f.state.Co2Count, 13) << "no reset";
        // This try fails as well, because the folder is put right only afterwards. The log now
        // holds 14 data lines, which the save at the 602 reading writes out.
        f.reading(601);  // the next reading in the window tries again
        f.environment.saveFolderValue = f.folder.path();
        f.reading(602);
        EXPECT_EQ(csvFiles(f.folder.path()), QStringList{"2024-05-01.csv"});
        // Header, 14 data lines and the closing line break make 16; the 602 reading opens the new
        // log and is not among them.
        EXPECT_EQ(readFile(f.folder.filePath("2024-05-01.csv")).count("\r\n"), 1 + 14 + 1);
        EXPECT_EQ(f.lineCount(), 2);
    }

    // Neither a save folder nor a settings file: nothing is guessed.
    LogFixture f;
    f.environment.saveFolderValue.clear();
    f.environment.settingsFolderValue.clear();
    f.reading(500);
    // With a line to save and nowhere to put it, the save fails and the log is kept.
    EXPECT_FALSE(f.log.ScheduledSave(f.clock.now(), -1));
    EXPECT_EQ(f.lineCount(), 2);
}

TEST(ReportLogTest, AFailedWriteLeavesTheOldFileWhole)
{
    // A file-size limit stands in for a full disk: the write runs out of
    // room half-way, as it would on a full file system.
    LogFixture f;
    f.clock.dateTime = QDateTime(QDate(2024, 5, 1), QTime(14, 3));
    // Steps of 10 ms add up to only 20 seconds, so the clock stays within 14:03 and the path below
    // matches the name the save starts from. At 33 bytes a line the text is about 66000 bytes, far
    // above the 4096 allowed.
    for (int i = 0; i < 2000; ++i)
        f.reading(500, 10);
    const QString path = DateTimeFileName(f.folder.path() + "/", f.clock.now(), f.locale);
    writeFile(path, "the good file\r\n");

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. When it is ignored, the write returns an error instead,
    // which is what the save has to handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = f.log.ScheduledSave(f.clock.now(), -1);
    // The limit applies to the whole process, so it is lifted before the checks, whose output may
    // itself go to a file. Only the soft limit was lowered, so it can be raised again.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(readFile(path), QByteArray("the good file\r\n"));
    EXPECT_EQ(f.lineCount(), 2001) << "the log is kept";
    EXPECT_EQ(QDir(f.folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";
}

// A midnight save onto a full disk: the log is kept, the failure told once
// with the file and the reason, and every later reading, past the first 30
// seconds of the day too, tries again under the closed day's name until
// there is room.
TEST(ReportLogTest, AMidnightSaveOntoAFullDiskIsToldOnceAndTriedUntilThereIsRoom)
{
    test::SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    LogFixture f;
    f.environment.saveFolderValue = disk.path();
    f.environment.factor = 1;
    f.clock.dateTime = QDateTime(QDate(2024, 5, 1), QTime(23, 59));
    for (int i = 0; i < 12; ++i)
        f.reading(500, 1000);
    disk.fill();
    f.clock.dateTime = QDateTime(QDate(2024, 5, 2), QTime(0, 0, 10));
    f.reading(600);
    f.clock.dateTime = QDateTime(QDate(2024, 5, 2), QTime(0, 5));
    f.reading(601);
    f.reading(602);
    ASSERT_EQ(f.environment.failuresTold.size(), 1u) << "told once, not at every reading";
    EXPECT_EQ(f.environment.failuresTold[0].path, disk.filePath("2024-05-01.csv"));
    EXPECT_EQ(f.environment.failuresTold[0].reason, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_EQ(f.lineCount(), 1 + 15) << "nothing lost";
    EXPECT_TRUE(f.log.midnightSavePending());

    disk.makeRoom();
    f.reading(603);  // five minutes past midnight: outside the window
    EXPECT_EQ(csvFiles(disk.path()), QStringList{"2024-05-01.csv"});
    EXPECT_EQ(readFile(disk.filePath("2024-05-01.csv")).count("\r\n"), 1 + 15 + 1) << "every reading kept";
    EXPECT_EQ(f.lineCount(), 2) << "restarted with the reading";
    EXPECT_FALSE(f.log.midnightSavePending());

    // Saved once: the rest of the night does not save again, and a failure
    // after a success is news again.
    f.reading(604);
    EXPECT_EQ(csvFiles(disk.path()).size(), 1);
    disk.fill();
    f.clock.dateTime = QDateTime(QDate(2024, 5, 3), QTime(0, 0, 5));
    for (int i = 0; i < 12; ++i)
        f.reading(500, 1000);
    EXPECT_EQ(f.environment.failuresTold.size(), 2u);
}

// However fast readings come, the first reading of a day closes the day
// before once, and the next night closes that day.
TEST(ReportLogTest, MidnightSaveRunsOncePerNightAtAnyReadingRate)
{
    struct Case {
        const char* name;
        std::uint32_t intervalMs;
    };
    // At each of these rates the new log gathers a dozen lines while the midnight window is still
    // open: after about 3 seconds at the fastest, 22 at the slowest. The line count alone would
    // therefore not prevent a second save.
    const Case cases[] = {
        {"every_quarter_second", 250},
        {"every_second", 1000},
        {"every_two_seconds", 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogFixture f;
        f.environment.factor = 1;
        // Keeps the size limit out of play, so that missing lines can only come from a save.
        f.environment.maxRecordsValue = 100000;
        for (const QDate day : {QDate(2024, 5, 1), QDate(2024, 5, 2)}) {
            f.clock.dateTime = QDateTime(day, QTime(23, 59, 20));
            const QDateTime end = QDateTime(day.addDays(1), QTime(0, 1));
            while (f.clock.now() < end)
                f.reading(800, c.intervalMs);
        }
        EXPECT_EQ(csvFiles(f.folder.path()), (QStringList{"2024-05-01.csv", "2024-05-02.csv"}));
        // The first night's file holds the 40 seconds of 1 May, nothing after.
        const QList<QByteArray> first = readFile(f.folder.filePath("2024-05-01.csv")).split('\n');
        EXPECT_TRUE(first.at(1).startsWith("2024/05/01 23:59:20,"));
        // Splitting at the line feed leaves the header in front and two parts behind the data, the
        // lone CR of the closing line and an empty rest. The last data line is therefore at size -
        // 3, which is also the number of data lines.
        EXPECT_TRUE(first.at(first.size() - 3).startsWith("2024/05/01 23:59:5")) << first.at(first.size() - 3).data();
        EXPECT_EQ(first.size() - 3, int(40000 / c.intervalMs));
        // The second holds 2 May from its first reading up to the next night.
        const QByteArray second = readFile(f.folder.filePath("2024-05-02.csv"));
        EXPECT_TRUE(second.split('\n').at(1).startsWith("2024/05/02 00:00:00,"));
        EXPECT_FALSE(second.contains("2024/05/03"));
        EXPECT_TRUE(f.line(1).startsWith("2024/05/03 00:00:00,")) << "the log holds the new day";
    }
}

// A scheduled save never replaces a file: another save of this run in the
// same minute, a file of an earlier run or of a second program on the
// folder keeps its bytes, and the later file gets the next free " (n)".
TEST(ReportLogTest, ScheduledSaveTakesTheNextFreeName)
{
    struct Case {
        const char* name;
        QStringList existing;  // files already there, each holding its own name
        bool raw;
        int factor;  // the save's; negative: date and time
        QString written;
    };
    // The search starts with the plain name and goes on with (2), then (3). A gap is used when it
    // comes first: with only the (2) file present, the plain name is still taken.
    const Case cases[] = {
        {"closing_after_a_closing_in_the_minute", {"2024-05-02 00-00.csv"}, false, -1, "2024-05-02 00-00 (2).csv"},
        {"third_save_of_the_minute",
         {"2024-05-02 00-00.csv", "2024-05-02 00-00 (2).csv"},
         false,
         -1,
         "2024-05-02 00-00 (3).csv"},
        {"raw_limit_after_a_raw_limit", {"2024-05-02 00-00.csv"}, true, -1, "2024-05-02 00-00 (2).csv"},
        {"nightly_beside_another_program", {"2024-05-01.csv"}, false, 1, "2024-05-01 (2).csv"},
        {"a_free_name_first", {"2024-05-02 00-00 (2).csv"}, false, -1, "2024-05-02 00-00.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogFixture f;
        for (const QString& name : c.existing)
            writeFile(f.folder.filePath(name), name.toUtf8());
        f.log.setRawMode(c.raw);
        f.clock.dateTime = QDateTime(QDate(2024, 5, 2), QTime(0, 0, 10));
        f.reading(900);
        // Must be read before the save, which clears the log. A factor of 1 drops no lines, so the
        // full text is right for the nightly case as well.
        const QByteArray expected = f.log.csvBytes(f.log.text());
        ASSERT_TRUE(f.log.ScheduledSave(f.clock.now(), c.factor));
        EXPECT_EQ(f.log.lastSavedPath(), f.folder.filePath(c.written));
        EXPECT_EQ(readFile(f.folder.filePath(c.written)), expected);
        for (const QString& name : c.existing)
            EXPECT_EQ(readFile(f.folder.filePath(name)), name.toUtf8()) << name.toStdString();
        EXPECT_EQ(csvFiles(f.folder.path()).size(), c.existing.size() + 1);
        EXPECT_EQ(QDir(f.folder.path()).entryList(QDir::Files | QDir::Hidden).size(), c.existing.size() + 1)
            << "no temporary file left";
    }
}

// With the RAW log at its size limit every frame of a fast sensor, the saves
// of one minute each keep their own lines.
TEST(ReportLogTest, RawSavesInOneMinuteKeepEveryLine)
{
    LogFixture f;
    f.environment.factor = 1;
    f.log.setRawMode(true);
    f.clock.dateTime = QDateTime(QDate(2024, 5, 1), QTime(14, 3, 0));
    // Each file takes RawSaveLineCount - 1 frames, because the header counts towards the limit.
    // Three files fill up and 7 frames stay in the log.
    const int frames = 3 * (RawSaveLineCount - 1) + 7;
    for (int i = 0; i < frames; ++i)
        f.frame(test::PlainFrame(ItemCo2, 800));
    const QStringList files = csvFiles(f.folder.path());
    // In name order a blank comes before a dot, so the numbered files stand ahead of the first one
    // written.
    EXPECT_EQ(files, (QStringList{"2024-05-01 14-03 (2).csv", "2024-05-01 14-03 (3).csv", "2024-05-01 14-03.csv"}));
    int lines = 0;
    for (const QString& name : files)
        lines += int(readFile(f.folder.filePath(name)).count("\r\n")) - 3;  // header, table line, end
    EXPECT_EQ(lines + f.log.lines().dataLineCount(), frames);
}

// A save with nothing logged yet writes no file of a header alone, which
// would only push the last good file aside; it counts as done.
TEST(ReportLogTest, ScheduledSaveOfAnEmptyLogWritesNothing)
{
    const struct {
        const char* name;
        bool raw;
        bool folderKnown;
    } cases[] = {
        {"readings", false, true},
        {"raw", true, true},
        {"no_folder_known_is_no_failure", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogFixture f;
        f.log.setRawMode(c.raw);
        if (!c.folderKnown) {
            f.environment.saveFolderValue.clear();
            f.environment.settingsFolderValue.clear();
        }
        // The check for an empty log comes before the one for a folder: the same call without a
        // folder fails once a line has been logged.
        EXPECT_TRUE(f.log.ScheduledSave(f.clock.now(), -1));
        EXPECT_TRUE(QDir(f.folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

// A RAW log that is not saved keeps its newest lines up to its bound, and
// the caption says that the oldest go.
TEST(ReportLogTest, UnsavedRawLogIsBounded)
{
    struct Case {
        const char* name;
        int factor;
        bool saveFolderWorks;
        bool japanese;
        const char* note;
    };
    // A factor of zero turns the saving of RAW logs off, and a missing folder makes it fail; both
    // let the log grow to its bound.
    const Case cases[] = {
        {"without_s", 0, true, false, " (oldest dropped)"},
        {"japanese", 0, true, true, "（古い行から削除）"},
        {"save_failing", 1, false, false, " (oldest dropped)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogFixture f;
        f.environment.factor = c.factor;
        if (!c.saveFolderWorks)
            f.environment.saveFolderValue = f.folder.filePath("missing");
        f.locale.values().japanese = c.japanese;
        f.log.setRawMode(true);
        for (int i = 0; i < RawMaxDataLines; ++i)
            f.frame(test::PlainFrame(ItemCo2, 400 + unsigned(i % 1000)));
        EXPECT_EQ(f.log.caption(), CaptionWithCount(RawMaxDataLines)) << "at the bound nothing went yet";
        for (int i = 0; i < 3; ++i)
            f.frame(test::PlainFrame(ItemCo2, 1999));
        EXPECT_EQ(f.lineCount(), RawMaxDataLines + 1);
        EXPECT_EQ(f.line(0), "D0,D1,D2,D3,D4,D5,D6,D7, Time");
        // The values start at 400, so the three extra frames push out 400, 401 and 402. 403 is
        // 0193 in hex, and the 1999 of the newest frames is 07CF.
        EXPECT_TRUE(f.line(1).startsWith("50,01,93,")) << "the first three went: 403 ppm is the oldest kept";
        EXPECT_TRUE(f.line(RawMaxDataLines).startsWith("50,07,CF,"));
        // The number stays at the bound, since a line goes for each one that comes; only the added
        // note tells that lines are being lost.
        EXPECT_EQ(f.log.caption(), CaptionWithCount(RawMaxDataLines) + QString::fromUtf8(c.note));
        EXPECT_TRUE(csvFiles(f.folder.path()).isEmpty());
        f.log.ResetLog();
        EXPECT_EQ(f.log.caption(), "Logging data ");
    }
}

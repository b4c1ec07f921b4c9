/*
 * Checks that the CSV text of saved readings and the chart's history points turn into each other
 * without loss. The export tests parse a file with ReadSavedFile and write its points with
 * HistoryCsvBytes, comparing the bytes. The recorder tests feed frames to a FrameProcessor, whose
 * output goes both to a HistoryRecorder and to log text; that text is then parsed as a saved file
 * and must give the same points as the store.
 */
#include <gtest/gtest.h>

#include "core/frame_outputs.h"
#include "core/frame_processor.h"
#include "core/reading_state.h"
#include "core/user_locale.h"
#include "history/history_export.h"
#include "history/history_recorder.h"
#include "history/history_store.h"
#include "history/saved_file_reader.h"
#include "log/csv_file.h"
#include "log/log_lines.h"
#include "support/scramble.h"
#include "support/test_clock.h"

using namespace co2;

namespace {

// What a save of the log wrote comes out byte for byte, the log's odd texts
// included: " 1000" (999.6 before rounding), " ----", "-0.0", small values.
TEST(HistoryExportTest, SavedFileExportsToTheSameBytes)
{
    // The unit shown is also the file's own here, so no temperature is converted and the texts
    // must come back unchanged.
    for (const bool celsius : {true, false}) {
        SCOPED_TRACE(celsius);
        const QByteArray file = QByteArray("DateTime, CO2(ppm), Temp(") + (celsius ? "C" : "F")
                                + ")\r\n"
                                  "2026/05/01 14:03:27,  812, 23.4\r\n"
                                  "2026/05/01 14:03:29,  1000, -0.0\r\n"
                                  "2026/05/01 14:03:31, 1000, -12.5\r\n"
                                  "2026/05/01 14:03:33,  ----, 5.0\r\n"
                                  "2026/05/01 14:03:35,   5, 100.0\r\n"
                                  "\r\n";
        const SavedFile read = ReadSavedFile(file, "2026-05-01.csv", "yyyy/mm/dd");
        // Five points, since the row without a CO2 value counts too. The second and third rows
        // both read 1000 and differ only by a leading space, so a point has to keep the padding
        // besides the number, and likewise the sign of -0.0.
        ASSERT_EQ(read.points.size(), 5u);
        EXPECT_EQ(HistoryCsvBytes(read.points, celsius, "yyyy/mm/dd", FixedUserLocale()), file);
    }
}

// Readings with a humidity export under the header with its column; those
// without one keep three fields, as the log wrote them.
TEST(HistoryExportTest, HumidityExportsToTheSameBytes)
{
    // The first row has no humidity and the last has 0.0, so a humidity of zero must stay distinct
    // from none.
    const QByteArray file = "DateTime, CO2(ppm), Temp(C), RH(%)\r\n"
                            "2026/05/01 14:03:27,  812, 23.4\r\n"
                            "2026/05/01 14:03:29, 1012, 23.5, 45.2\r\n"
                            "2026/05/01 14:03:31,  ----, 23.5, 100.0\r\n"
                            "2026/05/01 14:03:33,  800, 23.5, 0.0\r\n"
                            "\r\n";
    const SavedFile read = ReadSavedFile(file, "2026-05-01.csv", "yyyy/mm/dd");
    ASSERT_EQ(read.points.size(), 4u);
    EXPECT_EQ(HistoryCsvBytes(read.points, true, "yyyy/mm/dd", FixedUserLocale()), file);
}

// The file's 73.4 F becomes (73.4 - 32) * 5 / 9 = 23.0 C, under a header that names the display's
// unit and not the file's.
TEST(HistoryExportTest, ReadingsOfTheOtherUnitAreConvertedUnderTheDisplaysHeader)
{
    const SavedFile read = ReadSavedFile("DateTime, CO2(ppm), Temp(F)\r\n2026/05/01 14:03:27,  812, 73.4\r\n\r\n",
                                         "x.csv", "yyyy/mm/dd");
    // The slashes of the date format and the colons of the time give way to the locale's
    // separators on export, hence 01.05.2026 14.03.27.
    FixedUserLocale dotted({.dateSeparator = ".", .timeSeparator = "."});
    EXPECT_EQ(HistoryCsvBytes(read.points, true, "dd/mm/yyyy", dotted),
              "DateTime, CO2(ppm), Temp(C)\r\n01.05.2026 14.03.27,  812, 23.0\r\n\r\n");
    // With no readings the header and the closing blank line are still written.
    EXPECT_EQ(HistoryCsvBytes({}, true, "", dotted), "DateTime, CO2(ppm), Temp(C)\r\n\r\n");
}

// The chart takes what the log takes: CO2 items once a temperature is known.
TEST(HistoryRecorderTest, RecordsReadingsOnceATemperatureIsKnown)
{
    HistoryStore store;
    bool celsius = false;
    // The unit is asked for through the callback at each reading, so switching celsius between two
    // readings marks only the later one as Celsius.
    HistoryRecorder recorder(store, [&] { return celsius; });
    ReadingState reading;
    reading.Co2Time = QDateTime(QDate(2026, 5, 1), QTime(14, 3, 27, 450));
    reading.Co2Text = " 812";
    reading.Co2Ppm = 812;
    recorder.AppendReading(reading);  // no temperature yet
    EXPECT_TRUE(store.empty());

    reading.TempText = "74.1";
    reading.TempTenths = 741;
    recorder.AppendReading(reading);
    celsius = true;
    reading.Co2Time = reading.Co2Time.addSecs(2);
    reading.Co2Text = " ----";
    // A missing CO2 value does not keep the reading out: it is stored as a point for which
    // hasCo2() is false.
    reading.Co2Ppm.reset();
    reading.TempText = "23.4";
    reading.TempTenths = 234;
    recorder.AppendReading(reading);
    ASSERT_EQ(store.size(), 2u);
    EXPECT_EQ(store.all()[0].msecs % 1000, 0);  // whole seconds, as the log writes them
    EXPECT_EQ(store.all()[0].co2, 812);
    EXPECT_TRUE(store.all()[0].fahrenheit());
    EXPECT_FALSE(store.all()[1].hasCo2());
    EXPECT_FALSE(store.all()[1].fahrenheit());
}

// Frames through the frame processor: each reading goes to the recorder and,
// as the log writes it, into a log's text.
struct LoggedAndRecorded final : FrameOutputs {
    // The callback refers to the caller's bool, not to a copy, so that variable must outlive this
    // object; a literal passed here would leave the reference dangling.
    LoggedAndRecorded(HistoryStore& store, const bool& celsius) : recorder(store, [&celsius] { return celsius; }) {}
    void AppendReadingLine(const ReadingState& reading) override
    {
        recorder.AppendReading(reading);
        // The recorder gets every reading, even one without a temperature, and has to leave that
        // out by itself; the log text applies the same condition here.
        if (!reading.TempText.isEmpty())
            log += ReadingLine(reading, "yyyy/mm/dd", FixedUserLocale()) + "\r\n";
    }
    HistoryRecorder recorder;
    QString log;
};

// The chart holds, live, what it reads back from the log's file after a
// restart: the same readings, with the texts' padding and signs.
TEST(HistoryRecorderTest, RecordsWhatTheLogsFileReadsBackAs)
{
    struct Row {
        const char* name;
        bool celsius;
        float correctionB;
        unsigned temperature;  // 1/16 K
        unsigned co2;
        bool co2ChecksumOk;
        std::size_t points;
    };
    // Worked values: 4745 / 16 - 273.15 = 23.41 C, or 74.14 F; 4370 / 16 - 273.15 = -0.025, which
    // prints as -0.0. The correction is added to the CO2: 1000 - 0.4 = 999.6 rounds to 1000 but
    // keeps the padding of a three-digit value, and 812 - 900 = -88. Rows with 0 points are those
    // that both the recorder and the file reader must refuse.
    const Row rows[] = {
        {"celsius", true, 0.0f, 4745, 812, true, 1},                                // 23.4
        {"fahrenheit", false, 0.0f, 4745, 812, true, 1},                            // 74.1
        {"padded_by_the_value_before_rounding", true, -0.4f, 4745, 1000, true, 1},  // " 1000"
        {"no_co2", true, 0.0f, 4745, 812, false, 1},                                // " ----"
        {"just_below_zero", true, 0.0f, 4370, 812, true, 1},                        // "-0.0"
        {"co2_below_zero", true, -900.0f, 4745, 812, true, 0},                      // " -88"
        {"co2_rounded_to_zero_from_below", true, -0.3f, 4745, 0, true, 1},          // "   0": a zero has no sign
        {"temperature_beyond_a_point", true, 0.0f, 0xFFFF, 812, true, 0},           // "3822.8"
        {"fahrenheit_beyond_a_point", false, 0.0f, 0xFFFF, 812, true, 0},           // "6913.0"
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HistoryStore store;
        LoggedAndRecorded outputs(store, row.celsius);
        test::TestClock clock;
        ReadingState reading;
        FrameProcessor processor(reading, clock, outputs);
        ReadingOptions options;
        options.Celsius = row.celsius;
        options.CorrectionB = row.correctionB;
        // The temperature goes first, because a CO2 value is recorded only once a temperature is
        // known.
        processor.process(test::PlainFrame(ItemTemperature, row.temperature), options);
        // The log's text holds whole seconds, so the times compared below agree only if the
        // recorder drops the milliseconds.
        clock.advance(450);
        SensorFrame co2 = test::PlainFrame(ItemCo2, row.co2);
        // Changing one byte of the finished frame makes its checksum wrong; the row then expects a
        // point without CO2.
        if (!row.co2ChecksumOk)
            ++co2[3];
        processor.process(co2, options);

        ASSERT_EQ(store.size(), row.points) << outputs.log.toStdString();
        const SavedFile file = ReadSavedFile(CsvBytes(ReadingHeader(row.celsius) + "\r\n" + outputs.log, std::nullopt),
                                             "x.csv", "yyyy/mm/dd");
        // For a row with 0 points this is the whole check: the reader must find nothing in the
        // log's text either, and the loop below does not run.
        ASSERT_EQ(file.points.size(), store.size()) << outputs.log.toStdString();
        for (std::size_t i = 0; i < store.size(); ++i) {
            EXPECT_EQ(store.all()[i].msecs, file.points[i].msecs);
            EXPECT_EQ(store.all()[i].co2, file.points[i].co2);
            EXPECT_EQ(store.all()[i].tenths, file.points[i].tenths);
            EXPECT_EQ(store.all()[i].flags, file.points[i].flags);
        }
    }
}

// The humidity the chart holds live is the one its file reads back, rounded
// as the text is (45.05 % reads "45.1").
TEST(HistoryRecorderTest, RecordsTheHumidityAsTheLogsFileReadsItBack)
{
    for (const unsigned hundredths : {4505u, 4504u, 0u, 10000u}) {
        SCOPED_TRACE(hundredths);
        HistoryStore store;
        // A named variable, because outputs keeps referring to it.
        const bool celsius = true;
        LoggedAndRecorded outputs(store, celsius);
        test::TestClock clock;
        ReadingState reading;
        FrameProcessor processor(reading, clock, outputs);
        ReadingOptions options;
        options.Celsius = true;
        // Humidity and temperature come before the CO2, so the single point expected below carries
        // all three values.
        processor.process(test::PlainFrame(ItemHumidity, hundredths), options);
        processor.process(test::PlainFrame(ItemTemperature, 4745), options);
        processor.process(test::PlainFrame(ItemCo2, 812), options);
        ASSERT_EQ(store.size(), 1u);
        const SavedFile file = ReadSavedFile(CsvBytes(ReadingHeader(true, true) + "\r\n" + outputs.log, std::nullopt),
                                             "x.csv", "yyyy/mm/dd");
        ASSERT_EQ(file.points.size(), 1u) << outputs.log.toStdString();
        EXPECT_EQ(store.all()[0].humidity, file.points[0].humidity);
        // Hundredths are rounded half up to tenths: 4505 gives 4510 / 10 = 451, while 4504 gives
        // 4509 / 10 = 450.
        EXPECT_EQ(store.all()[0].humidity, int(hundredths + 5) / 10);
    }
}

}  // namespace

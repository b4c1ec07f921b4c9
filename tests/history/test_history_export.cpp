/*
 * Checks the path of a reading out of and into the history. Saved CSV bytes go through
 * ReadSavedFile and back out of HistoryCsvBytes, which must restore them exactly or convert them
 * to the unit asked for. Live readings go through a HistoryRecorder into the HistoryStore it was
 * given, where the test looks at what was kept.
 */
#include <gtest/gtest.h>

#include "core/reading_state.h"
#include "core/user_locale.h"
#include "history/history_export.h"
#include "history/history_recorder.h"
#include "history/history_store.h"
#include "history/saved_file_reader.h"

using namespace co2;

namespace {

// What a save of the log wrote comes out byte for byte, the log's odd texts
// included: " 1000" (999.6 before rounding), " ----", "-0.0", small values.
TEST(HistoryExportTest, SavedFileExportsToTheSameBytes)
{
    for (const bool celsius : {true, false}) {
        SCOPED_TRACE(celsius);
        // Two lines hold 1000 with different padding and one holds a negative zero, so a point has
        // to carry more than its plain numbers for these bytes to return.
        const QByteArray file = QByteArray("DateTime, CO2(ppm), Temp(") + (celsius ? "C" : "F")
                                + ")\r\n"
                                  "2026/05/01 14:03:27,  812, 23.4\r\n"
                                  "2026/05/01 14:03:29,  1000, -0.0\r\n"
                                  "2026/05/01 14:03:31, 1000, -12.5\r\n"
                                  "2026/05/01 14:03:33,  ----, 5.0\r\n"
                                  "2026/05/01 14:03:35,   5, 100.0\r\n"
                                  "\r\n";
        const SavedFile read = ReadSavedFile(file, "2026-05-01.csv", "yyyy/mm/dd");
        ASSERT_EQ(read.points.size(), 5u);
        EXPECT_EQ(HistoryCsvBytes(read.points, celsius, "yyyy/mm/dd", FixedUserLocale()), file);
    }
}

TEST(HistoryExportTest, ReadingsOfTheOtherUnitAreConvertedUnderTheDisplaysHeader)
{
    const SavedFile read = ReadSavedFile("DateTime, CO2(ppm), Temp(F)\r\n2026/05/01 14:03:27,  812, 73.4\r\n\r\n",
                                         "x.csv", "yyyy/mm/dd");
    FixedUserLocale dotted({.dateSeparator = ".", .timeSeparator = "."});
    // (73.4 - 32) * 5 / 9 = 23.0, and each slash of the format comes out as the locale's date
    // separator.
    EXPECT_EQ(HistoryCsvBytes(read.points, true, "dd/mm/yyyy", dotted),
              "DateTime, CO2(ppm), Temp(C)\r\n01.05.2026 14.03.27,  812, 23.0\r\n\r\n");
    // Without readings the header and the closing blank line remain.
    EXPECT_EQ(HistoryCsvBytes({}, true, "", dotted), "DateTime, CO2(ppm), Temp(C)\r\n\r\n");
}

// The chart takes what the log takes: CO2 items once a temperature is known.
TEST(HistoryRecorderTest, RecordsReadingsOnceATemperatureIsKnown)
{
    HistoryStore store;
    bool celsius = false;
    // The unit is asked for through a reference, so changing celsius below affects later readings
    // only.
    HistoryRecorder recorder(store, [&] { return celsius; });
    ReadingState reading;
    reading.Co2Time = QDateTime(QDate(2026, 5, 1), QTime(14, 3, 27, 450));
    reading.Co2Text = " 812";
    recorder.AppendReading(reading);  // no temperature yet
    EXPECT_TRUE(store.empty());

    reading.TempText = "74.1";
    recorder.AppendReading(reading);
    celsius = true;
    // The store takes one live reading a second, so the next one needs a later time.
    reading.Co2Time = reading.Co2Time.addSecs(2);
    reading.Co2Text = " ----";
    reading.TempText = "23.4";
    recorder.AppendReading(reading);
    ASSERT_EQ(store.size(), 2u);
    EXPECT_EQ(store.all()[0].msecs % 1000, 0);  // whole seconds, as the log writes them
    EXPECT_EQ(store.all()[0].co2, 812);
    EXPECT_TRUE(store.all()[0].fahrenheit());
    EXPECT_FALSE(store.all()[1].hasCo2());
    EXPECT_FALSE(store.all()[1].fahrenheit());
}

}  // namespace

/*
 * Feeds sensor frames one by one to a frame processor and checks the texts, numbers, statistics
 * and colours left in the reading state, and what the recording outputs were handed for raw log
 * and relay. An invalid frame just counts towards the firmware alarm, while a valid one is
 * relayed, even when its checksum is bad. State, outputs and options belong to the fixture and are
 * new for each test, but the rows of a table share them, so loops clear what an earlier row left
 * behind. Options go in with every frame, so a change applies from the next one.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "core/frame_outputs.h"
#include "core/frame_processor.h"
#include "core/reading_state.h"
#include "support/scramble.h"
#include "support/test_clock.h"

using namespace co2;
using co2::test::PlainFrame;

namespace {

// Records what the frame processor feeds to the log, relay and remote client.
struct RecordingOutputs final : FrameOutputs {
    bool raw = false;
    // On from the start, so that tests can look at relayed frames without setting anything up.
    bool relay = true;
    int labelWanted = 0;
    std::vector<SensorFrame> rawLines;
    std::vector<QString> readingLines;  // Co2Text of each reading line
    std::vector<SensorFrame> relayed;

    bool rawMode() const override { return raw; }
    void AppendRawLine(const SensorFrame& f) override { rawLines.push_back(f); }
    void AppendReadingLine(const ReadingState& r) override { readingLines.push_back(r.Co2Text); }
    bool relayActive() const override { return relay; }
    void RelayFrame(const SensorFrame& f) override { relayed.push_back(f); }
    void RemoteLabelWanted() override { ++labelWanted; }
};

// Owns everything a processor works with. The processor is bound to the state, clock and outputs
// at construction, so it has to stay declared after them; the tests then read results straight
// from these members.
class FrameProcessorTest : public ::testing::Test {
protected:
    FrameProcessorTest()
    {
        options.Celsius = true;
        // Three different colours for the two levels, so the warning colour alone tells which
        // range a value fell into.
        options.Levels = {800, 1200};
        options.Level0Color = 0x00FFFF00;
        options.Level1Color = 0x0000FFFF;
        options.Level2Color = 0x000000FF;
    }

    void feed(const SensorFrame& f) { processor.process(f, options); }
    // A good temperature, 23.4 in degrees Celsius. CO2 extremes are kept only after such a frame,
    // so tests of the maximum and minimum feed it first.
    void feedTemperature() { feed(PlainFrame(ItemTemperature, 4745)); }

    // Invalid as received and still invalid after descrambling.
    static SensorFrame invalidFrame()
    {
        // All bytes are zero. The check runs on a descrambled copy and the frame is returned as
        // received; should it ever descramble to something valid, the tests that rely on it would
        // fail here with a clear cause.
        SensorFrame f{};
        SensorFrame descrambled = f;
        DescrambleFrame(descrambled, {});
        EXPECT_FALSE(FrameIsValid(descrambled));
        return f;
    }

    test::TestClock clock;
    ReadingState state;
    RecordingOutputs outputs;
    ReadingOptions options;
    FrameProcessor processor{state, clock, outputs};
};

}  // namespace

TEST_F(FrameProcessorTest, InvalidFramesRaiseTheFirmwareAlarmEvery18InARow)
{
    // One short of the alarm. The good frame after them takes the count back to 0, so bad frames
    // must follow each other without a break to add up.
    for (int i = 0; i < 17; ++i)
        feed(invalidFrame());
    EXPECT_FALSE(state.FirmwareAlarm);
    EXPECT_EQ(state.BadFrameCount, 17);
    feed(PlainFrame(ItemCo2, 800));
    EXPECT_EQ(state.BadFrameCount, 0);
    EXPECT_FALSE(state.FirmwareAlarm);

    std::vector<int> alarmsAt;
    for (int i = 1; i <= 36; ++i) {
        feed(invalidFrame());
        if (state.FirmwareAlarm) {
            alarmsAt.push_back(i);
            // Without clearing the flag it would stay set, and every frame from 18 to 36 would be
            // listed instead of the two that raised it.
            state.FirmwareAlarm = false;  // as the idle pass reports it
        }
    }
    EXPECT_EQ(alarmsAt, (std::vector<int>{18, 36}));
    // Raising the alarm starts the count again, which is why the second one comes exactly 18
    // frames after the first.
    EXPECT_EQ(state.BadFrameCount, 0);
}

TEST_F(FrameProcessorTest, InvalidFrameIsNeitherInterpretedNorRelayed)
{
    const std::uint32_t before = state.LastFrameTick;
    // Moves the clock away from the stored tick; otherwise a wrongly updated tick would look the
    // same as an untouched one.
    clock.advance(500);
    feed(invalidFrame());
    EXPECT_EQ(state.LastFrameTick, before);
    EXPECT_TRUE(outputs.relayed.empty());
    EXPECT_FALSE(state.RedrawRequested);
}

TEST_F(FrameProcessorTest, UnknownItemIsRelayedButChangesNoText)
{
    // A count other than 0, so that its reset by a valid frame can be seen. An item the processor
    // does not know still proves that the sensor is talking.
    state.BadFrameCount = 5;
    clock.advance(500);
    const SensorFrame item = PlainFrame('C', 1234);
    feed(item);
    EXPECT_EQ(state.LastFrameTick, clock.tick);
    EXPECT_EQ(state.BadFrameCount, 0);
    EXPECT_TRUE(state.Co2Text.isEmpty());
    EXPECT_TRUE(state.TempText.isEmpty());
    ASSERT_EQ(outputs.relayed.size(), 1u);
    EXPECT_EQ(outputs.relayed[0], item);
}

TEST_F(FrameProcessorTest, ScrambledFrameIsDescrambledAndRelayedPlain)
{
    const XorTable table{3, 1, 4, 1, 5, 9, 2, 6};
    // The table has to be the one the frame is scrambled with. What is relayed is the descrambled
    // frame, so the receiving side needs no table.
    processor.setXorTable(table);
    const SensorFrame plain = PlainFrame(ItemCo2, 812);
    feed(test::Scramble(plain, table));
    EXPECT_EQ(state.Co2Text, " 812");
    ASSERT_EQ(outputs.relayed.size(), 1u);
    EXPECT_EQ(outputs.relayed[0], plain);
}

TEST_F(FrameProcessorTest, Co2TextsAndStepping)
{
    struct Case {
        const char* name;
        unsigned raw;
        bool fivePpm;
        const char* text;
    };
    // Stepping rounds down: by 5 from 1000 on, so 1999 gives 1995, and by 10 from 2000 on, so 2347
    // gives 2340. Below 1000 nothing is stepped, or 999 would show as 995. The rows around 9999
    // fix the limit above which dashes are shown.
    const Case cases[] = {
        {"below_1000_gets_a_leading_blank", 999, true, " 999"},
        {"step5_1003", 1003, true, "1000"},
        {"step5_1999", 1999, true, "1995"},
        {"step10_2000", 2000, true, "2000"},
        {"step10_2009", 2009, true, "2000"},
        {"step10_2347", 2347, true, "2340"},
        {"no_stepping_when_off", 1003, false, "1003"},
        {"largest_shown_value", 9999, false, "9999"},
        {"above_9999_is_no_value", 10000, false, " ----"},
        {"far_above", 65535, true, " ----"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.FivePpmStep = c.fivePpm;
        feed(PlainFrame(ItemCo2, c.raw));
        EXPECT_EQ(state.Co2Text, c.text);
    }
}

TEST_F(FrameProcessorTest, Co2WithBadChecksumShowsNoValueAndSkipsStatistics)
{
    feedTemperature();
    SensorFrame bad = PlainFrame(ItemCo2, 800);
    // Byte 3 is the sum of the three bytes before it, cut to 8 bits: for 800 it is 0x50 + 0x03 +
    // 0x20 = 0x73. Flipping one bit breaks the sum but leaves the frame valid, so it takes another
    // path than an invalid frame.
    bad[3] ^= 0x01;
    feed(bad);
    EXPECT_EQ(state.Co2Text, " ----");
    // The temperature is known here, so a good value would have set the maximum too; -1 is the
    // value it starts with.
    EXPECT_EQ(state.Co2Count, 0);
    EXPECT_EQ(state.Co2Max, -1.0f);
    EXPECT_EQ(state.WarnColor, options.Level2Color);  // 10000 is above level 2
    EXPECT_TRUE(state.RedrawRequested);
    EXPECT_EQ(state.Co2Time, clock.dateTime);
    ASSERT_EQ(outputs.relayed.size(), 2u);
    EXPECT_EQ(outputs.relayed[1], bad);  // relayed unchanged
}

TEST_F(FrameProcessorTest, LinearCorrection)
{
    struct Case {
        const char* name;
        float a, b;
        bool usb;
        unsigned raw;
        const char* text;
        SensorFrame relayed;
    };
    // The shown value is a times raw plus b: 0.9 * 100 - 150 = -60. The relayed frame carries the
    // corrected value as a whole number with a new checksum: 850 is 0x0352, and 0x50 + 0x03 + 0x52
    // = 0xA5. The order of the two rows around 1000 matters, since they round to the same number
    // but differ in the leading blank.
    const Case cases[] = {
        {"offset_50_usb", 1.0f, 50.0f, true, 800, " 850", {0x50, 0x03, 0x52, 0xA5, 0x0D, 0, 0, 0}},
        {"tcp_input_is_never_corrected", 1.0f, 50.0f, false, 800, " 800", {0x50, 0x03, 0x20, 0x73, 0x0D, 0, 0, 0}},
        // negative values go out in two's complement: -60 is FF C4
        {"negative_result",
         0.9f,
         -150.0f,
         true,
         100,
         " -60",
         {0x50, 0xFF, 0xC4, static_cast<std::uint8_t>(0x50 + 0xFF + 0xC4), 0x0D, 0, 0, 0}},
        // 999.6 is below 1000: not stepped, formatted with the leading blank
        {"corrected_just_below_1000",
         1.0f,
         0.6f,
         true,
         999,
         " 1000",
         {0x50, 0x03, 0xE8, static_cast<std::uint8_t>(0x50 + 0x03 + 0xE8), 0x0D, 0, 0, 0}},
        // right after 999.6 a value that rounds the same but is not below 1000
        {"corrected_to_exactly_1000",
         1.0f,
         1.0f,
         true,
         999,
         "1000",
         {0x50, 0x03, 0xE8, static_cast<std::uint8_t>(0x50 + 0x03 + 0xE8), 0x0D, 0, 0, 0}},
        // halves round to the even neighbour in the relayed bytes: 800.5 -> 800
        {"half_rounds_to_even", 1.0f, 0.5f, true, 800, " 800", {0x50, 0x03, 0x20, 0x73, 0x0D, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows share the recorder; without this the size check below would fail from the second
        // row on.
        outputs.relayed.clear();
        options.CorrectionA = c.a;
        options.CorrectionB = c.b;
        options.UsbInput = c.usb;
        options.FivePpmStep = true;
        feed(PlainFrame(ItemCo2, c.raw));
        EXPECT_EQ(state.Co2Text, c.text);
        ASSERT_EQ(outputs.relayed.size(), 1u);
        EXPECT_EQ(outputs.relayed[0], c.relayed);
    }
}

TEST_F(FrameProcessorTest, RelayedNegativeValueShowsAsNoValueOnTheReceiver)
{
    options.UsbInput = false;
    // The two value bytes are read without a sign, so FF C4 is 65476 and lies above 9999. The
    // sender shows -60 for the same reading.
    feed(SensorFrame{0x50, 0xFF, 0xC4, static_cast<std::uint8_t>(0x50 + 0xFF + 0xC4), 0x0D, 0, 0, 0});
    EXPECT_EQ(state.Co2Text, " ----");
}

TEST_F(FrameProcessorTest, TemperatureTexts)
{
    struct Case {
        const char* name;
        bool celsius;
        float adj;
        const char* text;
        int tenths;
        double celsiusValue;  // the same in degrees Celsius, whatever is shown
    };
    // The adjustment counts in the unit that is shown. In the third row 74.1425 + 1.5 gives 75.6,
    // while the Celsius value is converted back and kept to two decimals: 23.4125 + 0.8333 =
    // 24.25.
    const Case cases[] = {
        {"celsius", true, 0.0f, "23.4", 234, 23.41},               // 4745/16 - 273.15 = 23.4125
        {"fahrenheit", false, 0.0f, "74.1", 741, 23.41},           // 4745*0.1125 - 459.67 = 74.1425
        {"fahrenheit_adjusted", false, 1.5f, "75.6", 756, 24.25},  // 1.5 degrees F are 0.83 C
        {"celsius_adjusted_down", true, -10.0f, "13.4", 134, 13.41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.Celsius = c.celsius;
        options.TempAdj = c.adj;
        // Cleared for every row, so a request left by an earlier frame cannot hide one made by the
        // temperature.
        state.RedrawRequested = false;
        feedTemperature();
        EXPECT_EQ(state.TempText, c.text);
        EXPECT_EQ(state.TempTenths, c.tenths);
        EXPECT_EQ(state.TempCelsius, c.celsiusValue);
        EXPECT_FALSE(state.RedrawRequested);  // shown with the next CO2 item
    }
    SensorFrame bad = PlainFrame(ItemTemperature, 4745);
    bad[3] ^= 0x80;
    feed(bad);
    EXPECT_TRUE(state.TempText.isEmpty());
    // The number is absent, not zero: 0 would be a real temperature.
    EXPECT_FALSE(state.TempTenths);
    EXPECT_FALSE(state.TempCelsius);
}

// The adjustment is used as it stands. Within what a frame and the settings
// can give the temperature is shown; beyond it (the settings never hold
// such a value, a fuzzed or broken caller may) it is unknown, as after a bad
// checksum, and its number never reaches an integer it does not fit.
TEST_F(FrameProcessorTest, TemperatureAdjustmentsBeyondAnyFrameMakeNoTemperature)
{
    struct Case {
        const char* name;
        bool celsius;
        float adj;
        unsigned raw;
        const char* text;  // empty: no temperature
        std::optional<int> tenths;
        std::optional<double> celsiusValue;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float largest = std::numeric_limits<float>::max();
    // The first three rows are the ends of what a frame can give: 65535 * 0.1125 - 459.67 + 10 =
    // 6923.0, and raw 0 with -10 gives -469.7. The row with 9990 reaches only about 10013, which
    // an int holds easily, so the limit is set by what frames can give and not by the integer
    // type. At 3e8 the tenths would be about 3e9, more than a 32-bit int holds.
    const Case cases[] = {
        {"hottest_frame_fahrenheit_plus_10", false, 10.0f, 65535, "6923.0", 69230, 3828.34},
        {"coldest_frame_fahrenheit_minus_10", false, -10.0f, 0, "-469.7", -4697, -278.71},
        {"hottest_frame_celsius_plus_10", true, 10.0f, 65535, "3832.8", 38328, 3832.79},
        {"found_by_fuzzing", true, -1.74295e38f, 4745, "", std::nullopt, std::nullopt},
        {"largest_float", true, largest, 4745, "", std::nullopt, std::nullopt},
        {"lowest_float", false, -largest, 4745, "", std::nullopt, std::nullopt},
        {"tenths_beyond_an_int", true, 3e8f, 4745, "", std::nullopt, std::nullopt},
        {"just_beyond_any_frame", true, 9990.0f, 4745, "", std::nullopt, std::nullopt},
        {"infinite", true, inf, 4745, "", std::nullopt, std::nullopt},
        {"minus_infinite", false, -inf, 4745, "", std::nullopt, std::nullopt},
        {"not_a_number", true, std::numeric_limits<float>::quiet_NaN(), 4745, "", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.Celsius = c.celsius;
        options.TempAdj = c.adj;
        feedTemperature();  // a temperature known before
        const int wanted = outputs.labelWanted;
        feed(PlainFrame(ItemTemperature, c.raw));
        EXPECT_EQ(state.TempText, c.text);
        EXPECT_EQ(state.TempTenths, c.tenths);
        EXPECT_EQ(state.TempCelsius, c.celsiusValue);
        // The label is asked for because the checksum was right, even when the adjusted
        // temperature is unknown.
        EXPECT_EQ(outputs.labelWanted, wanted + 1);  // the frame itself was good
        // A CO2 frame afterwards shows that an unusable temperature does not disturb the other
        // items.
        feed(PlainFrame(ItemCo2, 800));
        EXPECT_EQ(state.Co2Text, " 800");
    }
}

TEST_F(FrameProcessorTest, StatisticsCountExtremesOnlyWhileTemperatureIsKnown)
{
    feed(PlainFrame(ItemCo2, 700));
    EXPECT_EQ(state.Co2Text, " 700");
    EXPECT_TRUE(state.RedrawRequested);
    EXPECT_EQ(state.Co2Count, 1);
    EXPECT_EQ(state.Co2Sum, 700.0f);
    // Count and sum take the value at once, but the extremes keep their starting values of -1 and
    // 100000. These lie outside the shown range, so the first value that counts replaces both.
    EXPECT_EQ(state.Co2Max, -1.0f);
    EXPECT_EQ(state.Co2Min, 100000.0f);

    feedTemperature();
    // Taken before the clock moves on, as the time the first 900 is expected to carry.
    const QDateTime first = clock.dateTime;
    feed(PlainFrame(ItemCo2, 900));
    clock.advance(2000);
    feed(PlainFrame(ItemCo2, 900));  // a tie keeps the earlier time
    clock.advance(2000);
    feed(PlainFrame(ItemCo2, 600));
    EXPECT_EQ(state.Co2Count, 4);
    // 700 + 900 + 900 + 600: the value from before the temperature is part of the sum, though not
    // of the extremes.
    EXPECT_EQ(state.Co2Sum, 3100.0f);
    EXPECT_EQ(state.Co2Max, 900.0f);
    EXPECT_EQ(state.Co2MaxTime, first);
    EXPECT_EQ(state.Co2Min, 600.0f);
    EXPECT_EQ(state.Co2MinTime, clock.dateTime);

    state.resetStatistics();
    EXPECT_EQ(state.Co2Count, 0);
    EXPECT_EQ(state.Co2Max, -1.0f);
}

TEST_F(FrameProcessorTest, WarningColourFollowsTheLevels)
{
    struct Case {
        unsigned raw;
        std::uint32_t colour;
    };
    // A level belongs to the range below it: 800 still has the lowest colour and 801 the next, and
    // the same holds at 1200 and 1201.
    const Case cases[] = {{800, 0x00FFFF00}, {801, 0x0000FFFF}, {1200, 0x0000FFFF}, {1201, 0x000000FF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        feed(PlainFrame(ItemCo2, c.raw));
        EXPECT_EQ(state.WarnColor, c.colour);
    }
}

TEST_F(FrameProcessorTest, RawModeLogsEveryFrameAsReceivedFirst)
{
    outputs.raw = true;
    const SensorFrame bad = invalidFrame();
    // Scrambled with the default table, which the processor also uses as long as none is set.
    const SensorFrame scrambled = test::Scramble(PlainFrame(ItemCo2, 900));
    feed(bad);
    feed(scrambled);
    ASSERT_EQ(outputs.rawLines.size(), 2u);
    EXPECT_EQ(outputs.rawLines[0], bad);
    // The log gets the bytes before descrambling, and even a frame that turns out invalid; the
    // relay below gets just the one valid frame.
    EXPECT_EQ(outputs.rawLines[1], scrambled);
    EXPECT_EQ(state.Co2Text, " 900");
    EXPECT_EQ(outputs.relayed.size(), 1u);
}

// Whether to ask is the outputs' business (connected, label unknown); the
// processor tells them at every good temperature and at no other frame.
TEST_F(FrameProcessorTest, LabelIsWantedAtEveryGoodTemperatureOnly)
{
    feedTemperature();
    feedTemperature();
    feed(PlainFrame(ItemCo2, 900));
    SensorFrame badTemperature = PlainFrame(ItemTemperature, 4745);
    badTemperature[3] ^= 0x10;
    feed(badTemperature);
    EXPECT_EQ(outputs.labelWanted, 2);
}

TEST_F(FrameProcessorTest, FrameScrambledTwiceIsInvalidAndNotRelayed)
{
    const XorTable table{3, 1, 4, 1, 5, 9, 2, 6};
    processor.setXorTable(table);
    // The processor descrambles once, which leaves a frame that is still scrambled once. It must
    // be refused there and not tried again.
    const SensorFrame twice = test::Scramble(test::Scramble(PlainFrame(ItemCo2, 812), table), table);
    clock.advance(500);
    feed(twice);
    EXPECT_EQ(state.BadFrameCount, 1);
    EXPECT_NE(state.LastFrameTick, clock.tick);
    EXPECT_TRUE(state.Co2Text.isEmpty());
    EXPECT_TRUE(outputs.relayed.empty());
}

TEST_F(FrameProcessorTest, SteppedValueDrivesColourAndSumButRelayedBytesAreNeverStepped)
{
    options.FivePpmStep = true;
    // With stepping on, 1003 becomes 1000 before it is compared and summed, so it stays in the
    // lowest range. The relayed frame keeps 1003, so a receiver can apply its own stepping.
    options.Levels.level1 = 1000;  // 1003 is above it, the stepped 1000 is not
    const SensorFrame item = PlainFrame(ItemCo2, 1003);
    feed(item);
    EXPECT_EQ(state.Co2Text, "1000");
    EXPECT_EQ(state.Co2Sum, 1000.0f);
    EXPECT_EQ(state.WarnColor, options.Level0Color);
    ASSERT_EQ(outputs.relayed.size(), 1u);
    EXPECT_EQ(outputs.relayed[0], item);
}

TEST_F(FrameProcessorTest, Co2WithBadChecksumUnderActiveCorrectionIsRelayedUnchanged)
{
    // On a good frame this would give 1.1 * 800 + 20 = 900. Correcting a bad one would also write
    // a new checksum, and the receiver would take a damaged value for a real one.
    options.CorrectionA = 1.1f;
    options.CorrectionB = 20.0f;
    SensorFrame bad = PlainFrame(ItemCo2, 800);
    bad[3] ^= 0x04;
    feed(bad);
    EXPECT_EQ(state.Co2Text, " ----");
    ASSERT_EQ(outputs.relayed.size(), 1u);
    EXPECT_EQ(outputs.relayed[0], bad);
}

TEST_F(FrameProcessorTest, BadTemperatureChecksumStopsTheExtremes)
{
    feedTemperature();
    feed(PlainFrame(ItemCo2, 900));
    SensorFrame badTemperature = PlainFrame(ItemTemperature, 4745);
    badTemperature[3] ^= 0x10;
    feed(badTemperature);
    // 1500 and 500 would each set a new extreme. Both stay at 900, since a bad temperature stops
    // the extremes but does not reset them.
    feed(PlainFrame(ItemCo2, 1500));
    feed(PlainFrame(ItemCo2, 500));
    EXPECT_EQ(state.Co2Max, 900.0f);
    EXPECT_EQ(state.Co2Min, 900.0f);
    EXPECT_EQ(state.Co2Count, 3);  // counted and summed all the same
    EXPECT_EQ(state.Co2Sum, 2900.0f);
}

// A stored correction is used as it stands, however large: the value must
// saturate, show as no value, and go out as a frame a receiver reads as such.
TEST_F(FrameProcessorTest, CorrectionsBeyondTheFrameSaturate)
{
    struct Case {
        const char* name;
        float a, b;
        unsigned raw;
        std::uint16_t relayedValue;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Results are clamped to what the two value bytes can carry: 0xFFFF at the top and 0x8000,
    // which is -32768, at the bottom. For example 800 - 40000 = -39200 goes out as 0x8000.
    // Something that is not a number goes to the top. Read without a sign both ends are far above
    // 9999, so a receiver shows dashes.
    const Case cases[] = {
        {"largest_float_factor", 3e38f, 0.0f, 800, 0xFFFF},
        {"large_factor", 1e30f, 0.0f, 800, 0xFFFF},
        {"just_above_16_bits", 1.0f, 65000.0f, 800, 0xFFFF},  // not the low bits, 0x00F8
        {"large_negative", -1e30f, 0.0f, 800, 0x8000},
        {"below_the_lowest_frame_value", 1.0f, -40000.0f, 800, 0x8000},
        {"infinite_offset", 1.0f, inf, 800, 0xFFFF},
        {"minus_infinite_offset", 1.0f, -inf, 800, 0x8000},
        {"lowest_float_offset", 1.0f, -std::numeric_limits<float>::max(), 800, 0x8000},
        {"not_a_number", inf, 0.0f, 0, 0xFFFF},  // 0 times infinity
        {"not_a_number_factor", std::numeric_limits<float>::quiet_NaN(), 0.0f, 800, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        outputs.relayed.clear();
        options.CorrectionA = c.a;
        options.CorrectionB = c.b;
        feed(PlainFrame(ItemCo2, c.raw));
        EXPECT_EQ(state.Co2Text, " ----");
        // Holds for the large negative results as well: a reading without a value takes the
        // highest colour, whichever way it went out of range.
        EXPECT_EQ(state.WarnColor, options.Level2Color);
        ASSERT_EQ(outputs.relayed.size(), 1u);
        EXPECT_EQ(outputs.relayed[0], PlainFrame(ItemCo2, c.relayedValue));

        // What a receiving instance makes of the relayed frame.
        ReadingState received;
        test::TestClock receiverClock;
        FrameOutputs none;
        // A second processor with its own state, so nothing the sender has kept can make the
        // receiver look right.
        FrameProcessor receiver(received, receiverClock, none);
        ReadingOptions tcp = options;
        // Input over TCP is not corrected, so the sender's correction is not applied a second
        // time.
        tcp.UsbInput = false;
        receiver.process(outputs.relayed[0], tcp);
        EXPECT_EQ(received.Co2Text, " ----");
    }
}

// The humidity item of the model that has one: hundredths of a percent,
// known until a bad checksum, kept apart from the temperature, and relayed
// as it came like every valid frame.
TEST_F(FrameProcessorTest, HumidityItems)
{
    const SensorFrame good = PlainFrame(ItemHumidity, 0x09AB);  // 2475: 24.75 %
    SensorFrame badChecksum = good;
    // Only the checksum byte changes, so the frame stays valid and is still relayed.
    ++badChecksum[3];
    struct Step {
        SensorFrame frame;
        const char* text;  // expected HumidityText afterwards
        std::optional<int> hundredths;
    };
    struct Case {
        const char* name;
        bool temperatureFirst;
        std::vector<Step> steps;
    };
    // The text has one decimal and halves go up: 2475 is 24.75 and shows 24.8, 4505 shows 45.1 and
    // 4504 shows 45.0. 10000 is the last value accepted; 10001 clears a reading already held, just
    // as a bad checksum does.
    const std::vector<Case> cases = {
        {"good", false, {{good, "24.8", 2475}}},
        {"good after a temperature", true, {{good, "24.8", 2475}}},
        {"bad checksum", false, {{badChecksum, "", std::nullopt}}},
        {"bad checksum forgets a good one", true, {{good, "24.8", 2475}, {badChecksum, "", std::nullopt}}},
        {"lowest", false, {{PlainFrame(ItemHumidity, 0), "0.0", 0}}},
        {"highest", false, {{PlainFrame(ItemHumidity, 10000), "100.0", 10000}}},
        {"beyond 100 % forgets", false, {{good, "24.8", 2475}, {PlainFrame(ItemHumidity, 10001), "", std::nullopt}}},
        {"halves go up",
         false,
         {{PlainFrame(ItemHumidity, 4505), "45.1", 4505}, {PlainFrame(ItemHumidity, 4504), "45.0", 4504}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned in place, because the processor goes on working on this same object.
        state = ReadingState{};
        outputs.relayed.clear();
        if (c.temperatureFirst)
            feedTemperature();
        for (const Step& step : c.steps) {
            // Set to a nonzero count before every step, to show that a humidity item resets it
            // even when its checksum is bad.
            state.BadFrameCount = 3;
            clock.advance(10);
            feed(step.frame);
            EXPECT_EQ(state.HumidityText, QString::fromLatin1(step.text));
            EXPECT_EQ(state.HumidityHundredths, step.hundredths);
            EXPECT_EQ(state.LastFrameTick, clock.tick);
            EXPECT_EQ(state.BadFrameCount, 0);
            // Must stop the test when nothing was relayed, since back() on an empty vector is
            // undefined.
            ASSERT_FALSE(outputs.relayed.empty());
            EXPECT_EQ(outputs.relayed.back(), step.frame) << "relayed unchanged";
        }
        // The temperature set before the steps must survive good and bad humidity items alike.
        EXPECT_EQ(state.TempText, c.temperatureFirst ? QStringLiteral("23.4") : QString()) << "the temperature stays";
        EXPECT_FALSE(state.RedrawRequested) << "shown with the next CO2 item";
        EXPECT_TRUE(outputs.readingLines.empty());
    }
    // Only a good item makes it seen, and then it stays seen through a bad one.
    state = ReadingState{};
    feed(badChecksum);
    EXPECT_FALSE(state.HumiditySeen);
    feed(good);
    // This clears the reading itself, but not the mark that the sensor has sent a good humidity
    // before.
    feed(badChecksum);
    EXPECT_TRUE(state.HumiditySeen);

    // A temperature after the humidity leaves it standing.
    feed(good);
    feed(PlainFrame(ItemTemperature, 4745));
    EXPECT_EQ(state.HumidityText, "24.8");
}

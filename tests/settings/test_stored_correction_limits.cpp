/*
 * Loads a settings file with huge correction values, passes one CO2 frame of 800 through the
 * processor and checks both results: the shown text and the frame handed to the relay.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/frame_outputs.h"
#include "core/frame_processor.h"
#include "core/reading_state.h"
#include "core/user_locale.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "settings_test_files.h"
#include "support/scramble.h"
#include "support/test_clock.h"

using namespace co2;

// A correction stored by hand beyond the dialog's limits is used as it
// stands: the reading it gives must still be shown and relayed soundly.
TEST(StoredCorrectionLimitsTest, HugeStoredCorrectionShowsNoValueAndRelaysAWellFormedFrame)
{
    struct Case {
        const char* name;
        const char* stored;
        std::uint16_t relayedValue;
    };
    // The stored pair is factor, then offset. 800 times 3e38 is 2.4e41, past the range of a float.
    // A result far too large is expected to be relayed as 0xFFFF, one far below zero as 0x8000.
    const Case cases[] = {
        {"largest_float", "3e38,0", 0xFFFF},
        {"large", "1e30,0", 0xFFFF},
        {"large_negative", "-1e30,0", 0x8000},
        {"large_offset", "1,1e30", 0xFFFF},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("co2monitor.ini"));
    const FixedUserLocale locale;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::writeBytes(path, QByteArray("[InputPort]\r\nUSBnum=1\r\n[LinearCorrection]\r\nSensor1=")
                                               + c.stored + "\r\n"));
        Settings settings;
        ASSERT_EQ(LoadSettings(settings, path, locale), SettingsLoad::Loaded);

        // Built anew for each case, so one call to process must leave exactly one frame in it.
        struct Relay final : FrameOutputs {
            bool relayActive() const override { return true; }
            void RelayFrame(const SensorFrame& f) override { relayed.push_back(f); }
            std::vector<SensorFrame> relayed;
        } relay;
        test::TestClock clock;
        ReadingState state;
        FrameProcessor processor(state, clock, relay);
        processor.process(test::PlainFrame(ItemCo2, 800), ReadingOptionsFrom(settings));
        EXPECT_EQ(state.Co2Text, " ----");
        ASSERT_EQ(relay.relayed.size(), 1u);
        // PlainFrame computes the checksum from the expected value, so equality also covers the
        // checksum: for 0xFFFF it is item + 0xFF + 0xFF cut to a byte, which is item - 2.
        EXPECT_EQ(relay.relayed[0], test::PlainFrame(ItemCo2, c.relayedValue));
    }
}

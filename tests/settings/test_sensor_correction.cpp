/*
 * Follows the linear correction of a sensor, a pair of texts stored as "A,B" under a key SensorN,
 * from the file into the settings and back. TakeCorrectionApart splits the stored value,
 * ApplyCorrectionTexts keeps both texts and turns them into numbers by the rules of a locale, and
 * the load and save functions do this for a USB number. Settings hold texts and numbers side by
 * side, so the tests check both. A factor of 1 and an offset of 0 mean no correction.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/user_locale.h"
#include "settings/sensor_correction.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "settings_test_files.h"

using namespace co2;
using co2::test::readBytes;
using co2::test::utf16File;
using co2::test::writeBytes;

namespace {

const FixedUserLocale PointLocale;
// Its decimal comma is also the character that separates A from B, which is the hard case for
// taking a pair apart.
const FixedUserLocale CommaLocale({.dateSeparator = QStringLiteral("."),
                                   .shortDatePattern = QStringLiteral("dd/MM/yyyy"),
                                   .decimalPoint = QLatin1Char(',')});

// Starts each test with the pair 0.95 and 7, which differs both from no correction (1 and 0) and
// from the stored pairs, so a value left alone can be told from one that was reset or loaded.
class SensorCorrectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        settings.LinearCorrection = {"0.95", "7"};
        settings.CorrectionA = 0.95f;
        settings.CorrectionB = 7.0f;
    }

    // A failed ASSERT in here leaves this helper only; the calling test goes on.
    void writeFile(const QString& text) { ASSERT_TRUE(writeBytes(path, utf16File(text))); }

    void expectUnchanged() const
    {
        EXPECT_EQ(settings.LinearCorrection.CorrectionAText, "0.95");
        EXPECT_EQ(settings.LinearCorrection.CorrectionBText, "7");
        EXPECT_EQ(settings.CorrectionA, 0.95f);
        EXPECT_EQ(settings.CorrectionB, 7.0f);
    }

    QTemporaryDir dir;
    // Has to stay below dir: members are initialized in the order of declaration, and this one
    // asks dir for its path.
    QString path = dir.filePath("co2monitor.ini");
    Settings settings;
};

}  // namespace

TEST(CorrectionTextsTest, StoredValuesTakenApart)
{
    struct Case {
        const char* name;
        const char* stored;
        const UserLocale& locale;
        const char* aText;  // null: nothing taken from the value
        const char* bText;
        float a;
        float b;
    };
    // "1,05,3" is cut at its first comma into "1" and "05,3". With a decimal comma the second part
    // is 5.3; with a decimal point it is no number and the offset falls back to 0. 1e300 is beyond
    // the range of a float, so that factor falls back to 1.
    const Case cases[] = {
        {"factor_and_offset", "1.05,10", PointLocale, "1.05", "10", 1.05f, 10.0f},
        {"blanks_trimmed", " 1.05 , -20 ", PointLocale, "1.05", "-20", 1.05f, -20.0f},
        {"empty_factor", ",5", PointLocale, "", "5", 1.0f, 5.0f},
        // limits are the dialog's business, not the load's
        {"outside_the_dialog_limits", "1.2,0", PointLocale, "1.2", "0", 1.2f, 0.0f},
        {"letters", "x,y", PointLocale, "x", "y", 1.0f, 0.0f},
        // the first comma always separates A from B
        {"decimal_comma_locale", "1,05,3", CommaLocale, "1", "05,3", 1.0f, 5.3f},
        {"decimal_point_locale", "1,05,3", PointLocale, "1", "05,3", 1.0f, 0.0f},
        {"too_large_for_a_float", "1e300,1", PointLocale, "1e300", "1", 1.0f, 1.0f},
        {"no_comma", "1.05", PointLocale, nullptr, nullptr, 0, 0},
        {"empty", "", PointLocale, nullptr, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CorrectionTexts> texts = TakeCorrectionApart(QString::fromUtf8(c.stored));
        // Must stop the test on a mismatch, since the lines below use the value inside.
        ASSERT_EQ(texts.has_value(), c.aText != nullptr);
        if (!texts)
            continue;
        EXPECT_EQ(texts->a, c.aText);
        EXPECT_EQ(texts->b, c.bText);
        Settings s;
        ApplyCorrectionTexts(s, *texts, c.locale);
        // The texts are kept even where they make no number: "x" stays in the field while the
        // factor in effect is 1.
        EXPECT_EQ(s.LinearCorrection.CorrectionAText, c.aText);
        EXPECT_EQ(s.LinearCorrection.CorrectionBText, c.bText);
        EXPECT_FLOAT_EQ(s.CorrectionA, c.a);
        EXPECT_FLOAT_EQ(s.CorrectionB, c.b);
    }
}

TEST_F(SensorCorrectionTest, PickingAUsbNumberLoadsItsPair)
{
    writeFile("[LinearCorrection]\r\nSensor2=1.05,10\r\nSensor3=1.05\r\nSensor0=0.9,1\r\n");

    LoadSensorCorrection(settings, path, PointLocale, 2);
    EXPECT_EQ(settings.LinearCorrection.CorrectionAText, "1.05");
    EXPECT_EQ(settings.LinearCorrection.CorrectionBText, "10");
    EXPECT_FLOAT_EQ(settings.CorrectionA, 1.05f);
    EXPECT_FLOAT_EQ(settings.CorrectionB, 10.0f);

    // Without a stored pair the fields keep their texts, but no correction is in effect.
    for (const int n : {3, 4}) {
        SCOPED_TRACE(n);
        // Puts the texts back, as the load before this loop replaced them. Sensor3 has a value
        // without a comma and Sensor4 has no key; both count as no stored pair.
        settings.LinearCorrection = {"0.95", "7"};
        LoadSensorCorrection(settings, path, PointLocale, n);
        EXPECT_EQ(settings.LinearCorrection.CorrectionAText, "0.95");
        EXPECT_EQ(settings.CorrectionA, 1.0f);
        EXPECT_EQ(settings.CorrectionB, 0.0f);
    }

    // 0 is looked up like other numbers, under the key Sensor0.
    LoadSensorCorrection(settings, path, PointLocale, 0);  // no list entry selected
    EXPECT_EQ(settings.LinearCorrection.CorrectionAText, "0.9");

    LoadSensorCorrection(settings, dir.filePath("missing.ini"), PointLocale, 2);
    EXPECT_EQ(settings.CorrectionA, 1.0f);
    // Loading must not create the file it looks for.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing.ini")));
}

TEST_F(SensorCorrectionTest, LoadingSettingsTakesOnlyAPairWithAComma)
{
    struct Case {
        const char* name;
        const char* file;
        bool taken;
    };
    // Loading the settings as a whole differs from picking a USB number: without a usable pair it
    // leaves the numbers in effect as they are and does not reset them to 1 and 0.
    const Case cases[] = {
        {"missing_key", "[InputPort]\r\nUSBnum=2\r\n", false},
        {"no_comma", "[InputPort]\r\nUSBnum=2\r\n[LinearCorrection]\r\nSensor2=1.05\r\n", false},
        {"pair_of_the_usb_number", "[InputPort]\r\nUSBnum=2\r\n[LinearCorrection]\r\nSensor2=1.05,10\r\n", true},
        // the key is named after the USB-number text without its blanks,
        // which quotes keep past the reader's trimming
        {"usb_number_with_blanks_in_quotes",
         "[InputPort]\r\nUSBnum=\" 2 \"\r\n[LinearCorrection]\r\nSensor2=1.05,10\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called again by hand, because a case that takes its pair would leave 1.05 and 10 for the
        // next one. The folder stays the same and writeFile replaces the file in it.
        SetUp();
        writeFile(QString::fromUtf8(c.file));
        ASSERT_EQ(LoadSettings(settings, path, PointLocale), SettingsLoad::Loaded);
        if (c.taken) {
            EXPECT_EQ(settings.LinearCorrection.CorrectionBText, "10");
            EXPECT_FLOAT_EQ(settings.CorrectionA, 1.05f);
        } else {
            expectUnchanged();
        }
    }
}

TEST_F(SensorCorrectionTest, SavingStoresTheTrimmedFieldTexts)
{
    writeFile("[Option]\r\nALM1=900\r\n");
    // Only the texts change here; the numbers are still 0.95 and 7. That "1.05,-20" ends up in the
    // file shows that saving takes the texts, trimmed, and not the numbers.
    settings.LinearCorrection = {" 1.05 ", " -20"};
    ASSERT_TRUE(SaveSensorCorrection(settings, path, PointLocale, 2));
    EXPECT_EQ(readBytes(path), utf16File("[Option]\r\nALM1=900\r\n[LinearCorrection]\r\nSensor2=1.05,-20\r\n"));

    // A file not there yet is made in UTF-16LE.
    const QString fresh = dir.filePath("fresh.ini");
    ASSERT_TRUE(SaveSensorCorrection(settings, fresh, PointLocale, 1));
    EXPECT_EQ(readBytes(fresh), utf16File("[LinearCorrection]\r\nSensor1=1.05,-20\r\n"));

    EXPECT_FALSE(SaveSensorCorrection(settings, dir.path(), PointLocale, 1));  // a folder
}

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/user_locale.h"
#include "settings/sensor_correction.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "settings_test_files.h"

using namespace co2;
using co2::test::readBytes;
using co2::test::ScopedEnv;
using co2::test::utf16Text;
using co2::test::writeBytes;

namespace {

const QString TitleBase = QStringLiteral("CO2 monitor Ver1.0");

// The program's own locale seam, read from LC_ALL as in the program. Qt
// carries its own locale data, so no system locale need be installed.
struct InLocale {
    explicit InLocale(const char* name) : env("LC_ALL", QString::fromUtf8(name)) {}
    ScopedEnv env;
    SystemUserLocale locale;
};

}  // namespace

// A value written under one locale reads back the same under another:
// decimals are written with a point, and read with a point in every locale
// as well as with the locale's own separator.
TEST(SettingsLocaleTest, NumbersTravelBetweenLocales)
{
    struct Case {
        const char* name;
        const char* writer;       // LC_ALL while the values are typed and saved
        const char* reader;       // LC_ALL while they are loaded and saved again
        const char* tempAdjText;  // as typed
        const char* correctionA;
        const char* correctionB;
        const char* tempAdjLine;  // as the file keeps them
        const char* correctionLine;
        float tempAdj;  // in effect after the load
        float a;
        float b;
    };
    const Case cases[] = {
        {"english_to_german", "en_US.UTF-8", "de_DE.UTF-8", "1.5", "1.05", "-2.5", "TempAdj=1.5", "Sensor1=1.05,-2.5",
         1.5f, 1.05f, -2.5f},
        {"german_to_english", "de_DE.UTF-8", "en_US.UTF-8", "1,5", "1,05", "-2,5", "TempAdj=1.5", "Sensor1=1.05,-2.5",
         1.5f, 1.05f, -2.5f},
        {"german_limit_to_arabic", "de_DE.UTF-8", "ar_EG.UTF-8", "12,5", "0,95", "3", "TempAdj=10.00", "Sensor1=0.95,3",
         10.0f, 0.95f, 3.0f},
        {"english_to_arabic", "en_US.UTF-8", "ar_EG.UTF-8", "-1.25", "1.1", "150.0", "TempAdj=-1.25",
         "Sensor1=1.1,150.0", -1.25f, 1.1f, 150.0f},
        // Arabic-Indic digits and the Arabic decimal separator
        {"arabic_to_german", "ar_EG.UTF-8", "de_DE.UTF-8", "\u0661\u066B\u0665", "\u0661", "-\u0662\u066B\u0665",
         "TempAdj=1.5", "Sensor1=1,-2.5", 1.5f, 1.0f, -2.5f},
        {"german_to_german", "de_DE.UTF-8", "de_DE.UTF-8", "1,5", "1,05", "-2,5", "TempAdj=1.5", "Sensor1=1.05,-2.5",
         1.5f, 1.05f, -2.5f},
        {"c_locale_to_german", "C", "de_DE.UTF-8", "0.00", "1.0000", "0.0", "TempAdj=0.00", "Sensor1=1.0000,0.0", 0.0f,
         1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("co2monitor.ini");
        const auto hasLines = [&path, &c] {
            const QString text = utf16Text(readBytes(path));
            EXPECT_TRUE(text.contains(QStringLiteral("\r\n%1\r\n").arg(QString::fromUtf8(c.tempAdjLine))))
                << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("\r\n%1\r\n").arg(QString::fromUtf8(c.correctionLine))))
                << text.toStdString();
        };

        {
            const InLocale writer(c.writer);
            Settings settings;
            ASSERT_EQ(LoadSettings(settings, path, writer.locale), SettingsLoad::Loaded);
            settings.Option.TempAdj = QString::fromUtf8(c.tempAdjText);
            ReadTempAdj(settings, writer.locale);  // as the dialog's OK does
            settings.LinearCorrection = {QString::fromUtf8(c.correctionA), QString::fromUtf8(c.correctionB)};
            ASSERT_TRUE(SaveSettings(settings, path, TitleBase, writer.locale));
            hasLines();
        }

        const InLocale reader(c.reader);
        Settings settings;
        ASSERT_EQ(LoadSettings(settings, path, reader.locale), SettingsLoad::Loaded);
        EXPECT_FLOAT_EQ(settings.InEffect.TempAdj, c.tempAdj);
        EXPECT_FLOAT_EQ(settings.CorrectionA, c.a);
        EXPECT_FLOAT_EQ(settings.CorrectionB, c.b);
        // and the next save writes the same lines
        ASSERT_TRUE(SaveSettings(settings, path, TitleBase, reader.locale));
        hasLines();
    }
}

// The per-sensor store of the dialog writes its pair the same way.
TEST(SettingsLocaleTest, SensorCorrectionStoredWithADecimalPoint)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("co2monitor.ini");
    Settings settings;
    settings.LinearCorrection = {"1,05", "-20,5"};
    {
        const InLocale german("de_DE.UTF-8");
        ASSERT_TRUE(SaveSensorCorrection(settings, path, german.locale, 2));
    }
    EXPECT_EQ(utf16Text(readBytes(path)), "[LinearCorrection]\r\nSensor2=1.05,-20.5\r\n");

    const InLocale english("en_US.UTF-8");
    LoadSensorCorrection(settings, path, english.locale, 2);
    EXPECT_FLOAT_EQ(settings.CorrectionA, 1.05f);
    EXPECT_FLOAT_EQ(settings.CorrectionB, -20.5f);
}

// A file that came from a Japanese Windows system in its code page: every
// key is written back at a save, and the untouched ones keep their bytes.
TEST(SettingsLocaleTest, LegacyCodePageFileSurvivesASave)
{
    struct Case {
        const char* name;
        const char* lcAll;
        QByteArray saveFolderBytes;
        QString saveFolder;
    };
    const Case cases[] = {
        {"cp932_for_a_japanese_user", "ja_JP.UTF-8", QByteArray("C:\\\x83\x66\x81\x5B\x83\x5E"),
         QStringLiteral("C:\\\u30C7\u30FC\u30BF")},
        {"cp1252_for_a_western_user", "fr_FR.UTF-8",
         QByteArray("C:\\Donn\xE9"
                    "es"),
         QStringLiteral("C:\\Donn\u00E9es")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("co2monitor.ini");
        const QByteArray line = "SaveFolder=" + c.saveFolderBytes + "\r\n";
        ASSERT_TRUE(writeBytes(path, "[Option]\r\n" + line + "ALM1=900\r\n"));

        const InLocale user(c.lcAll);
        Settings settings;
        ASSERT_EQ(LoadSettings(settings, path, user.locale), SettingsLoad::Loaded);
        EXPECT_EQ(settings.Option.SaveFolder, c.saveFolder);
        EXPECT_EQ(settings.Option.ALM1, "900");
        ASSERT_TRUE(SaveSettings(settings, path, TitleBase, user.locale));

        const QByteArray saved = readBytes(path);
        EXPECT_TRUE(saved.startsWith("[Option]\r\n" + line + "ALM1=900\r\n")) << saved.toStdString();
        EXPECT_FALSE(saved.contains("\xEF\xBF\xBD"));  // no U+FFFD in UTF-8
        Settings again;
        ASSERT_EQ(LoadSettings(again, path, user.locale), SettingsLoad::Loaded);
        EXPECT_EQ(again.Option.SaveFolder, c.saveFolder);
    }
}

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/user_locale.h"
#include "settings/fake_window.h"
#include "settings/settings_file.h"
#include "settings/settings_test_files.h"

using namespace co2;
using co2::test::FakeWindow;
using co2::test::readBytes;
using co2::test::writeBytes;

namespace {

const QString TitleBase = QStringLiteral("CO2 monitor Ver1.0");

class HistoryPlaceTest : public ::testing::Test {
protected:
    SettingsWindows windows() { return {&main, &report, {}, {}, &history}; }
    SettingsLoad load(const QString& path) { return LoadSettings(settings, path, locale, windows()); }
    bool save(const QString& path) { return SaveSettings(settings, path, TitleBase, locale, windows()); }

    QTemporaryDir dir;
    FixedUserLocale locale;
    Settings settings;
    FakeWindow main{QRect(0, 0, 800, 400)};
    FakeWindow report{QRect(0, 0, 600, 300)};
    FakeWindow history{QRect(0, 0, 820, 420)};
};

// A file from before the chart: the chart opens centred at its own size and
// the next save adds its keys after the logging window's.
TEST_F(HistoryPlaceTest, FileWithoutHistoryKeysCentresTheChartAndSavesItsPlace)
{
    const QString path = dir.filePath(QStringLiteral("old.ini"));
    ASSERT_TRUE(writeBytes(path, "[Option]\r\nMainTop=10\r\nMainLeft=20\r\nReportHeight=300\r\n"));
    ASSERT_EQ(load(path), SettingsLoad::Loaded);
    EXPECT_EQ(history.frame, QRect(550, 310, 820, 420));  // (1920 - 820) / 2, (1040 - 420) / 2
    EXPECT_EQ(main.frame.topLeft(), QPoint(20, 10));      // the others as before

    ASSERT_TRUE(save(path));
    const QByteArray saved = readBytes(path);
    EXPECT_TRUE(saved.contains("ReportHeight=300\r\nVersion="));  // the old keys keep their places
    EXPECT_TRUE(saved.contains("HistoryTop=310\r\nHistoryLeft=550\r\nHistoryWidth=820\r\nHistoryHeight=420\r\n"));
}

TEST_F(HistoryPlaceTest, MovedChartComesBackWhereItWasAndKeptOnScreen)
{
    const QString path = dir.filePath(QStringLiteral("moved.ini"));
    history.frame = QRect(100, 200, 900, 500);
    ASSERT_TRUE(save(path));
    history.frame = QRect(0, 0, 820, 420);
    ASSERT_EQ(load(path), SettingsLoad::Loaded);
    EXPECT_EQ(history.frame, QRect(100, 200, 900, 500));

    // A place off the screen (a monitor since unplugged) comes back inside.
    ASSERT_TRUE(writeBytes(path, "[Option]\r\nHistoryTop=5000\r\nHistoryLeft=-3000\r\nHistoryWidth=700\r\n"
                                 "HistoryHeight=300\r\n"));
    ASSERT_EQ(load(path), SettingsLoad::Loaded);
    EXPECT_EQ(history.frame, QRect(0, 740, 700, 300));
}

}  // namespace

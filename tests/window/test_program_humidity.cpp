#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QMenu>

#include "core/reading_state.h"
#include "settings/profile_file.h"
#include "support/program_fixture.h"
#include "window/display_renderer.h"
#include "window/display_view.h"
#include "window/tray_indicator.h"

using namespace co2;
using co2::test::PlainFrame;
using co2::test::ProgramFixture;

namespace {

void sendReading(ProgramFixture& f, unsigned ppm)
{
    f.sendFrame(PlainFrame(ItemTemperature, 4745));
    f.sendFrame(PlainFrame(ItemCo2, ppm));
    ASSERT_TRUE(ProgramFixture::waitFor([&] {
        return f.program->session().reading().Co2Ppm == int(ppm) && !f.program->session().reading().RedrawRequested;
    }));
}

// Dark pixels where the humidity stands, between the time and the temperature.
int humidityInk(ProgramFixture& f)
{
    const DisplayRenderer& r = f.main().Image1().renderer();
    int ink = 0;
    for (int y = r.S(5); y < r.S(55); ++y)
        for (int x = r.S(420); x < r.S(600); ++x)
            ink += qGray(r.surface().pixel(x, y)) < 128;
    return ink;
}

QString storedValue(const QString& path, const char* key)
{
    const std::optional<ProfileFile> file = ProfileFile::read(path);
    return file ? file->value(QStringLiteral("Option"), QString::fromLatin1(key), QStringLiteral("(missing)"))
                : QStringLiteral("(unreadable)");
}

}  // namespace

// The model with humidity, through the whole window program: nothing of it
// before the first humidity; then the display, the panel tooltip and a menu
// switch in the user's language, whose state the settings file keeps. With
// CO2_TEST_SHOTS set the window is saved as a picture in either language.
TEST(ProgramHumidityTest, ShownWithItsSwitchOnceTheSensorReportsIt)
{
    for (const bool japanese : {false, true}) {
        SCOPED_TRACE(japanese ? "Japanese" : "English");
        ProgramFixture f;
        f.locale = FixedUserLocale({.japanese = japanese});
        f.start();
        const int menuItems = int(f.main().PopupMenu1().actions().size());
        sendReading(f, 812);
        EXPECT_EQ(f.main().humidityItem(), nullptr) << "the model without humidity sees no change";
        EXPECT_EQ(f.main().PopupMenu1().actions().size(), menuItems);
        EXPECT_EQ(humidityInk(f), 0);
        EXPECT_FALSE(f.main().tray().toolTip().contains("RH"));

        f.sendFrame(PlainFrame(ItemHumidity, 4520));
        sendReading(f, 815);
        QAction* item = f.main().humidityItem();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), japanese ? QString::fromUtf8("湿度表示(&M)") : QStringLiteral("Humidity display(&M)"));
        EXPECT_TRUE(item->isChecked());
        const QList<QAction*> menu = f.main().PopupMenu1().actions();
        ASSERT_EQ(menu.size(), menuItems + 1);
        EXPECT_EQ(menu.at(menu.size() - 3), item) << "the chart and Exit stay last";
        EXPECT_TRUE(f.main().tray().menu().actions().contains(item));
        EXPECT_GT(humidityInk(f), 50);
        EXPECT_TRUE(f.main().tray().toolTip().contains("45.2 % RH")) << f.main().tray().toolTip().toStdString();

        const QString shots = qEnvironmentVariable("CO2_TEST_SHOTS");
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            f.main().grab().save(
                QDir(shots).filePath(QStringLiteral("main-window-humidity-%1.png").arg(japanese ? "ja" : "en")));
        }

        item->trigger();
        EXPECT_FALSE(f.program->session().settings().settings().Option.DispHumid);
        EXPECT_EQ(humidityInk(f), 0) << "off at once";
        sendReading(f, 820);
        EXPECT_EQ(humidityInk(f), 0);
        f.main().close();
        EXPECT_EQ(storedValue(f.program->session().settingsFile(), "DispHumid"), "0");
    }

    // Switched off before, it stays off at the next start, and on again it
    // shows at once.
    ProgramFixture f;
    f.writeSettings("[Option]\r\nDispHumid=0\r\n");
    f.start();
    f.sendFrame(PlainFrame(ItemHumidity, 4520));
    sendReading(f, 812);
    ASSERT_NE(f.main().humidityItem(), nullptr);
    EXPECT_FALSE(f.main().humidityItem()->isChecked());
    EXPECT_EQ(humidityInk(f), 0);
    f.main().humidityItem()->trigger();
    EXPECT_GT(humidityInk(f), 50);
    f.main().close();
    EXPECT_EQ(storedValue(f.program->session().settingsFile(), "DispHumid"), "1");
}

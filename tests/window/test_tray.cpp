#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <csignal>
#include <sys/types.h>

#include "core/frame_processor.h"
#include "log/form_report.h"
#include "settings/profile_file.h"
#include "support/program_fixture.h"
#include "support/scoped_env.h"
#include "support/test_session_bus.h"
#include "window/japanese_texts.h"
#include "window/tray_icon_picture.h"

using namespace co2;
using co2::test::PlainFrame;
using co2::test::ProgramFixture;

namespace {

// Yellow is also compared with the icon the running program draws between its two alarm levels, so
// it must equal the program's own lamp colour.
const QColor Aqua(0, 255, 255);
const QColor Yellow(255, 255, 0);
const QColor Red(255, 0, 0);

// Sum of the channel differences, from 0 to 765, with alpha ignored: Aqua to black is 255 + 255 =
// 510.
int colourDistance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The rectangle of the pixels that differ clearly from the background.
QRect inkBounds(const QImage& image, const QColor& background)
{
    // Starts as a null rectangle, which a union ignores, so the first ink pixel sets the bounds;
    // with no ink the result stays empty.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A fully transparent corner pixel reads as black, 510 away from Aqua, and would
            // stretch the bounds out to the corner.
            if (c.alpha() < 255)
                continue;
            // Faint edge smoothing stays out: a quarter of the way from Aqua to black is a
            // distance of about 128, halfway about 255.
            if (colourDistance(c, background) > 200)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

void sendReading(ProgramFixture& f, unsigned ppm)
{
    QSignalSpy drawn(&f.main(), &TFormMain::readingDrawn);
    f.sendFrame(PlainFrame(0x42, 4745));  // 23.4 °C
    f.sendFrame(PlainFrame(0x50, ppm));
    // Shown, not only read: the idle pass draws it a moment later (also a
    // value like the one shown before).
    ASSERT_TRUE(ProgramFixture::waitFor([&] {
        return !drawn.isEmpty() && f.program->session().reading().Co2Ppm == int(ppm)
               && !f.program->session().reading().RedrawRequested;
    }));
}

QString storedValue(const QString& path, const char* section, const char* key)
{
    // Reads the file afresh from disk, so it shows what was really saved; the two bracketed texts
    // tell a missing key from a missing file.
    const std::optional<ProfileFile> file = ProfileFile::read(path);
    return file ? file->value(QString::fromLatin1(section), QString::fromLatin1(key), QStringLiteral("(missing)"))
                : QStringLiteral("(unreadable)");
}

// A window hidden behind the icon comes back when the tray goes: without
// it the program could no longer be reached. tray_under_panel.sh names the
// panel's process and starts the panel again afterwards.
TEST(TrayPanelTest, AHiddenWindowComesBackWhenTheTrayGoes)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "no tray host on this display (tray_under_panel.sh provides one)";
    const int panel = qEnvironmentVariableIntValue("CO2_TEST_PANEL_PID");
    // An unset or non-numeric variable gives 0. Zero and negative numbers must not reach kill(),
    // where they mean process groups or, for -1, every process that may be signalled.
    if (panel <= 0)
        GTEST_SKIP() << "the panel's process is not known (tray_under_panel.sh names it)";
    ProgramFixture f;
    f.writeSettings("[Option]\r\nCloseToTray=1\r\nTrayIcon=1\r\n");
    f.start();
    // The icon must be in the panel before the close, since without it closing exits the program
    // instead of hiding the window.
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.main().tray().inPanel(); }));
    f.main().close();
    ASSERT_FALSE(f.main().isVisible());

    ASSERT_EQ(::kill(pid_t(panel), SIGTERM), 0);
    // The panel is another process and ends in its own time, so the window's return is waited for.
    EXPECT_TRUE(ProgramFixture::waitFor([&] { return f.main().isVisible(); }));
    EXPECT_FALSE(f.main().tray().inPanel());
}

}  // namespace

TEST(TrayIconPictureTest, ValueOnTheLampColourLegibleAtEverySize)
{
    struct Case {
        std::optional<int> ppm;
        int size;
        QColor lamp;
        const char* text;
        QColor background;
        QColor digits;
    };
    // Without a reading the lamp colour has no effect: Aqua and Red both give the waiting colour.
    // From 1000 ppm the text depends on the size too: 1250 is "1.2k" at 16 pixels and "1250" at
    // 32.
    const Case cases[] = {
        {std::nullopt, 16, Aqua, "\u2013", TrayIconWaitingColor, Qt::black},
        {std::nullopt, 22, Red, "\u2013", TrayIconWaitingColor, Qt::black},
        {650, 16, Aqua, "650", Aqua, Qt::black},
        {650, 22, Aqua, "650", Aqua, Qt::black},
        {1250, 16, Yellow, "1.2k", Yellow, Qt::black},
        {1299, 22, Yellow, "1.2k", Yellow, Qt::black},  // rounded down: never higher than the air
        {1250, 32, Yellow, "1250", Yellow, Qt::black},
        {1800, 22, Red, "1.8k", Red, Qt::white},
        {1800, 32, Red, "1800", Red, Qt::white},
        {12500, 22, Red, "12k", Red, Qt::white},
    };
    for (const Case& c : cases) {
        const QString label = QStringLiteral("%1 ppm at %2 px").arg(c.ppm.value_or(-1)).arg(c.size);
        SCOPED_TRACE(label.toStdString());
        EXPECT_EQ(TrayIconText(c.ppm, c.size), QString::fromUtf8(c.text));

        const QImage image = TrayIconPicture(c.ppm, c.lamp, c.size);
        ASSERT_EQ(image.size(), QSize(c.size, c.size));
        EXPECT_LT(image.pixelColor(0, 0).alpha(), 64) << "rounded corner";
        // Halfway down, the outermost columns are plain background, clear of both the rounded
        // corners and the digits.
        EXPECT_EQ(image.pixelColor(0, c.size / 2), c.background);
        EXPECT_EQ(image.pixelColor(c.size - 1, c.size / 2), c.background);

        // The digits: in the right colour, filling the width, standing in the
        // middle, and never cut off at an edge.
        const QRect ink = inkBounds(image, c.background);
        ASSERT_FALSE(ink.isEmpty());
        // Ink only means "not background", so digits in a wrong colour would pass as ink; this
        // counts the pixels near the expected colour.
        int digitPixels = 0;
        for (int y = ink.top(); y <= ink.bottom(); ++y)
            for (int x = ink.left(); x <= ink.right(); ++x)
                digitPixels += colourDistance(image.pixelColor(x, y), c.digits) < 200 ? 1 : 0;
        EXPECT_GT(digitPixels, c.size / 2);
        // The dash is exempt, being narrow and flat. For a number at 22 pixels the ink must be at
        // least 13 wide and 5 high.
        if (c.ppm) {
            EXPECT_GE(ink.width(), c.size * 6 / 10);
            EXPECT_GE(ink.height(), c.size / 4);
        }
        // One pixel stays free on either side, the same margin as the size - 2 in the font search.
        EXPECT_GE(ink.left(), 1);
        EXPECT_LE(ink.right(), c.size - 2);
        EXPECT_NEAR(ink.center().y(), c.size / 2.0, c.size / 6.0);
    }
}

// The font is found from an estimate rather than by trying every pixel
// size from the top; the answer must be the one that search gives.
TEST(TrayIconPictureTest, FontIsTheLargestThatFitsAsASearchFromTheTopFindsIt)
{
    const auto searchedPixels = [](const QString& text, int size) {
        // Starts from the function's own font, so family and weight agree and only the pixel size
        // is under test.
        QFont font = TrayIconFont(text, size);
        for (int pixels = size; pixels > 4; --pixels) {
            font.setPixelSize(pixels);
            const QFontMetricsF metrics(font);
            // Capital height is enough, as these texts have no descenders; at 22 pixels both width
            // and height must fit in 20.
            if (metrics.horizontalAdvance(text) <= size - 2 && metrics.capHeight() <= size - 2)
                return pixels;
        }
        // The floor: 4 is returned without a check that it fits, as for "99999" in a 6-pixel icon.
        return 4;
    };
    for (const char* text : {"\u2013", "7", "650", "1250", "8888", "1.2k", "12k", "99999"})
        for (int size : {6, 16, 22, 24, 32, 48, 64}) {
            const QString label = QString::fromUtf8(text);
            EXPECT_EQ(TrayIconFont(label, size).pixelSize(), searchedPixels(label, size))
                << text << " at " << size << " px";
        }
}

TEST(TrayIconPictureTest, IconCarriesThePanelSizes)
{
    const QIcon icon = TrayIconFor(1250, Yellow);
    // A picture scaled from another size would show: 1250 reads "1.2k" at 22 pixels but "1250" at
    // 32. Both images need the same format, because QImage's comparison takes the format into
    // account.
    for (int size : {16, 22, 32})
        EXPECT_EQ(icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  TrayIconPicture(1250, Yellow, size))
            << size;
}

// Whether the picture is a copy enlarged twice: every 2 x 2 block one colour.
bool enlargedTwice(const QImage& image)
{
    for (int y = 0; y + 1 < image.height(); y += 2)
        for (int x = 0; x + 1 < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            if (image.pixel(x + 1, y) != p || image.pixel(x, y + 1) != p || image.pixel(x + 1, y + 1) != p)
                return false;
        }
    return true;
}

// On a screen at 200 % the tray asks for the icon in the screen's pixels:
// by size and ratio (a tray spoken to over D-Bus), or by painting it on a
// widget whose pixel ratio is 2 (an X tray, whose slot may be wider than
// high). Either way the picture is drawn in those pixels, its digits as
// tall as the device's pixels allow, not a smaller picture enlarged.
TEST(TrayIconPictureTest, DrawnInTheScreensPixelsAtRatioTwo)
{
    struct Case {
        const char* name;
        int ppm;
        QColor lamp;
        QSize slot;  // on the screen
        bool painted;
    };
    const Case cases[] = {
        {"asked_for_22", 1250, Yellow, {22, 22}, false},
        {"asked_for_32", 1800, Red, {32, 32}, false},
        {"painted_in_a_slot_of_a_28_px_panel", 1250, Yellow, {22, 13}, true},
        {"painted_in_a_square_slot", 650, Aqua, {24, 24}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QIcon icon = TrayIconFor(c.ppm, c.lamp);
        const int side = std::min(c.slot.width(), c.slot.height());
        const QImage expected = TrayIconPicture(c.ppm, c.lamp, side, 2.0);
        ASSERT_EQ(expected.size(), QSize(2 * side, 2 * side));
        QImage shown;
        if (c.painted) {
            QImage slot(c.slot * 2, QImage::Format_ARGB32_Premultiplied);
            slot.setDevicePixelRatio(2.0);
            slot.fill(Qt::transparent);
            {
                QPainter painter(&slot);
                icon.paint(&painter, QRect(QPoint(0, 0), c.slot));
            }
            // Centred in the slot, to a pixel of the screen, not stretched over it.
            QRect drawn;
            for (int y = 0; y < slot.height(); ++y)
                for (int x = 0; x < slot.width(); ++x)
                    if (slot.pixelColor(x, y).alpha() > 0)
                        drawn |= QRect(x, y, 1, 1);
            ASSERT_EQ(drawn.size(), expected.size());
            EXPECT_NEAR(drawn.left(), (slot.width() - expected.width()) / 2, 2);
            EXPECT_NEAR(drawn.top(), (slot.height() - expected.height()) / 2, 2);
            shown = slot.copy(drawn);
        } else {
            const QPixmap pixmap = icon.pixmap(c.slot, 2.0);
            EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
            shown = pixmap.toImage();
        }
        shown = shown.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(shown.size(), expected.size());
        EXPECT_TRUE(shown == expected);

        // The digits: twice as tall in pixels as at ratio 1, drawn sharp.
        const QImage single = TrayIconPicture(c.ppm, c.lamp, side);
        const QRect ink = inkBounds(shown, c.lamp);
        const QRect inkAtOne = inkBounds(single, c.lamp);
        ASSERT_FALSE(inkAtOne.isEmpty());
        EXPECT_NEAR(ink.height(), 2 * inkAtOne.height(), 2);
        EXPECT_GE(ink.height(), shown.height() / 4);
        EXPECT_FALSE(enlargedTwice(shown));
    }
}

TEST(ProgramTrayTest, TooltipAndIconFollowTheReadingsTheWindowDraws)
{
    ProgramFixture f;
    f.writeSettings("[Option]\r\nALM1=1000\r\nALM2=1500\r\nCelsius=1\r\n");
    f.start();
    EXPECT_TRUE(f.main().tray().toolTip().contains(QStringLiteral("Waiting...")));

    f.clock.dateTime = QDateTime(QDate(2026, 12, 15), QTime(14, 5, 9));
    sendReading(f, 1250);
    const QStringList lines = f.main().tray().toolTip().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << f.main().tray().toolTip().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("CO2 1250 ppm"));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\u00B0C"))) << lines[1].toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("14:05:09"));
    EXPECT_EQ(lines[3], QStringLiteral("USB #1"));
    ASSERT_NE(f.main().tray().icon(), nullptr) << "no session bus to wait for: made at once";
    const QImage shown = f.main().tray().icon()->icon().pixmap(22, 22).toImage();
    EXPECT_EQ(shown.pixelColor(0, 11), Yellow);

    // The same reading in the next second tells the new time.
    f.clock.dateTime = f.clock.dateTime.addSecs(1);
    sendReading(f, 1250);
    EXPECT_EQ(f.main().tray().toolTip().split(QLatin1Char('\n')).value(2), QStringLiteral("14:05:10"));
    const QString readingTip = f.main().tray().toolTip();

    f.main().drawWaitingScreen();
    EXPECT_EQ(f.main().tray().icon()->icon().pixmap(22, 22).toImage().pixelColor(0, 11), TrayIconWaitingColor);
    EXPECT_TRUE(f.main().tray().toolTip().contains(QStringLiteral("Waiting...")));
    // After the waiting screen the same reading is told again, in the panel too.
    sendReading(f, 1250);
    EXPECT_EQ(f.main().tray().toolTip(), readingTip);
    EXPECT_EQ(f.main().tray().icon()->toolTip(), readingTip);
}

// The tooltip names the input the session opened, told as a name: a title
// bar that reads otherwise (here set by hand) does not change it.
TEST(ProgramTrayTest, TooltipNamesTheOpenInputWhateverTheTitleSays)
{
    ProgramFixture f;
    f.start();
    f.main().setWindowTitle(QStringLiteral("Living room"));
    sendReading(f, 900);
    EXPECT_TRUE(f.main().tray().toolTip().endsWith(QStringLiteral("\nUSB #1")))
        << f.main().tray().toolTip().toStdString();
}

// The panel icon is made only when wanted, and only once the session bus
// has answered (Qt asks the bus for a tray host while making it): unwanted,
// or on a bus that never answers, there is none, and the window runs.
TEST(ProgramTrayTest, TheIconIsMadeOnlyWhenWantedAndTheBusAnswers)
{
    struct Case {
        const char* name;
        const char* trayIcon;
        bool silentBus;
        bool icon;
    };
    const Case cases[] = {
        {"unwanted", "0", false, false},
        {"wanted_without_a_bus", "1", false, true},
        {"wanted_on_a_bus_that_never_answers", "1", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestSessionBus bus(test::TestSessionBus::Kind::SocketNeverRead);
        ASSERT_FALSE(bus.address.isEmpty()) << bus.whyNot().toStdString();
        const test::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS",
                                      c.silentBus ? bus.address : QStringLiteral("unix:path=/nonexistent/bus"));
        ProgramFixture f;
        f.writeSettings(QByteArray("[Option]\r\nTrayIcon=") + c.trayIcon + "\r\n");
        f.start();
        EXPECT_EQ(f.main().tray().icon() != nullptr, c.icon);
        if (!c.icon)
            EXPECT_FALSE(f.main().tray().inPanel()) << "nothing in a panel, and the tray not asked about";
        sendReading(f, 700);
        EXPECT_TRUE(f.main().tray().toolTip().startsWith("CO2 700 ppm")) << "kept for the icon to come";
        f.main().exitProgram();
    }
}

TEST(ProgramTrayTest, MenuIsTheWindowMenuWithShowWindowOnTopInEitherLanguage)
{
    for (bool japanese : {false, true}) {
        SCOPED_TRACE(japanese ? "Japanese" : "English");
        ProgramFixture f;
        // The locale has to be in place before start(), which the menu texts compared below depend
        // on.
        f.locale = FixedUserLocale({.japanese = japanese});
        f.start();
        const QList<QAction*> tray = f.main().tray().menu().actions();
        const QList<QAction*> window = f.main().PopupMenu1().actions();
        // The two extra entries are "Show window" and the separator, which shift each window
        // action by two.
        ASSERT_EQ(tray.size(), window.size() + 2);
        EXPECT_EQ(tray[0]->text(),
                  japanese ? QStringLiteral("ウィンドウを表示(&S)") : QStringLiteral("Show window(&S)"));
        EXPECT_TRUE(tray[1]->isSeparator());
        for (int i = 0; i < window.size(); ++i)
            EXPECT_EQ(tray[i + 2], window[i]) << "the same action, so the same text and state";

        f.main().hide();
        tray[0]->trigger();
        EXPECT_TRUE(f.main().isVisible());
        f.main().exitProgram();
    }
}

TEST(ProgramTrayTest, WithoutATrayClosingExitsWhateverCloseToTraySays)
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "this display has a tray; the case is about a desktop without one";
    ProgramFixture f;
    f.writeSettings("[Option]\r\nCloseToTray=1\r\nTrayIcon=1\r\n");
    f.start();
    EXPECT_FALSE(f.main().tray().inPanel());
    EXPECT_FALSE(f.main().closesToTray());
    QSignalSpy done(&f.main(), &TFormMain::shutdownComplete);
    f.main().close();
    // No wait is needed: shutdownComplete has been emitted by the time close() returns.
    EXPECT_EQ(done.count(), 1);
}

// Needs a tray host on the display (tray_under_panel.sh runs these under
// Xvfb with one); skipped elsewhere.
TEST(TrayPanelTest, CloseHidesTheWindowTheLogGoesOnAndExitSaves)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "no tray host on this display (tray_under_panel.sh provides one)";
    ProgramFixture f;
    f.writeSettings("[Option]\r\nCloseToTray=1\r\nTrayIcon=1\r\nALM1=1000\r\n");
    f.start();
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.main().tray().inPanel(); }));
    ASSERT_TRUE(f.main().closesToTray());

    QSignalSpy done(&f.main(), &TFormMain::shutdownComplete);
    sendReading(f, 700);
    f.main().close();
    EXPECT_FALSE(f.main().isVisible());
    EXPECT_EQ(done.count(), 0);
    const int linesBefore = f.main().formReport().log().lines().lineCount();
    sendReading(f, 710);
    sendReading(f, 720);
    EXPECT_EQ(f.main().formReport().log().lines().lineCount(), linesBefore + 2);

    // A click on the icon brings the window back; Exit ends and saves.
    emit f.main().tray().icon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(f.main().isVisible());
    f.program->session().settings().update([](Settings& s) { s.Option.ALM1 = QStringLiteral("1100"); });
    f.main().PopupMenu1().actions().last()->trigger();
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(storedValue(f.dir.filePath("co2monitor.ini"), "Option", "ALM1"), "1100");
    EXPECT_EQ(storedValue(f.dir.filePath("co2monitor.ini"), "Option", "CloseToTray"), "1");
}

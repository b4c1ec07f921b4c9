#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include "history/form_history.h"
#include "log/form_report.h"
#include "settings/form_option.h"
#include "support/program_fixture.h"

using namespace co2;
using co2::test::ProgramFixture;

// The option dialog, the logging window and the history chart are made when
// first opened. Until then the places the settings hold for them pass
// through a start and an exit as they were; opened, they stand there.

namespace {

// Positions in the popup menu's action list, used as indexes, so they must follow the order of the
// menu's entries.
enum MenuItem { ItemOption = 0, ItemReport = 1, ItemHistory = 6 };

// Looks through the application's top-level widgets, hidden ones included, rather than asking the
// program, whose accessors return a reference to a window and so cannot answer "none".
template <typename Window>
bool made()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (dynamic_cast<Window*>(widget))
            return true;
    }
    return false;
}

QByteArray savedSettings(const ProgramFixture& f, const char* name = "co2monitor.ini")
{
    QFile file(f.dir.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void choose(ProgramFixture& f, MenuItem item)
{
    f.main().PopupMenu1().actions().at(item)->trigger();
}

// Searched for as one block of bytes: key order and line ends must match what the program writes.
const QByteArray StoredPlaces = "ReportTop=520\r\nReportLeft=300\r\nReportWidth=400\r\nReportHeight=250\r\n"
                                "HistoryTop=200\r\nHistoryLeft=900\r\nHistoryWidth=700\r\nHistoryHeight=450\r\n";

}  // namespace

TEST(CompanionWindowsTest, PlacesOfWindowsNeverOpenedAreSavedAsLoaded)
{
    struct Case {
        const char* name;
        QByteArray places;
        QSize workArea;  // of the one monitor, at the origin
    };
    const Case cases[] = {
        {"inside_the_work_area", StoredPlaces, {1920, 1040}},
        {"touching_its_far_edges",
         "ReportTop=790\r\nReportLeft=1520\r\nReportWidth=400\r\nReportHeight=250\r\n"
         "HistoryTop=590\r\nHistoryLeft=1220\r\nHistoryWidth=700\r\nHistoryHeight=450\r\n",
         {1920, 1040}},
        // Saved on 1280 x 800 at scale factor 1, loaded at 2: the screen is
        // half as wide and high, and what was never opened is not squeezed.
        {"saved_at_another_scale_factor",
         "ReportTop=592\r\nReportLeft=228\r\nReportWidth=292\r\nReportHeight=197\r\n"
         "HistoryTop=190\r\nHistoryLeft=230\r\nHistoryWidth=820\r\nHistoryHeight=420\r\n",
         {640, 386}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f;
        f.monitors = FixedMonitorLayout(
            {Monitor{QRect(QPoint(0, 0), c.workArea + QSize(0, 14)), QRect(QPoint(0, 0), c.workArea)}});
        f.writeSettings("[Option]\r\nDevNumChgMsg=0\r\n" + c.places);
        f.start();
        f.main().close();
        EXPECT_FALSE(made<TFormReport>());
        EXPECT_FALSE(made<TFormHistory>());
        EXPECT_FALSE(made<TFormOption>());
        EXPECT_TRUE(savedSettings(f).contains(c.places)) << savedSettings(f).toStdString();
    }
}

TEST(CompanionWindowsTest, FirstOpeningPutsTheWindowAtItsStoredPlace)
{
    struct Case {
        const char* name;
        MenuItem item;
        QRect stored;  // left, top, width, height
    };
    const Case cases[] = {
        {"logging_window", ItemReport, QRect(300, 520, 400, 250)},
        {"history_chart", ItemHistory, QRect(900, 200, 700, 450)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f;
        f.writeSettings("[Option]\r\nDevNumChgMsg=0\r\n" + StoredPlaces);
        f.start();
        choose(f, c.item);
        QWidget* window = c.item == ItemReport ? static_cast<QWidget*>(&f.main().formReport())
                                               : f.program->formHistory();
        ASSERT_TRUE(window->isVisible());
        EXPECT_TRUE(ProgramFixture::waitFor([&] { return window->frameGeometry() == c.stored; }, 3000))
            << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
            << window->frameGeometry().width() << "x" << window->frameGeometry().height();
        f.main().close();
        EXPECT_TRUE(savedSettings(f).contains(StoredPlaces)) << savedSettings(f).toStdString();
    }
}

// Made after the start, the windows still take the texts of the language
// chosen at the start, and the logging window shows what was logged before.
TEST(CompanionWindowsTest, WindowsMadeLateTakeTheLanguageAndTheLog)
{
    ProgramFixture f;
    f.locale.values().japanese = true;
    f.start();
    f.sendFrame(test::PlainFrame(ItemTemperature, 4745));
    f.sendFrame(test::PlainFrame(ItemCo2, 812));
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.program->session().log().lines().lineCount() == 2; }));

    choose(f, ItemReport);
    TFormReport& report = f.main().formReport();
    EXPECT_EQ(report.PopupMenu1->actions().at(4)->text(), QString::fromUtf8("中止(&Z)"));
    report.flushMemo();
    EXPECT_EQ(report.Memo1->document()->blockCount(), 2);
    EXPECT_TRUE(report.Memo1->document()->lastBlock().text().endsWith(",  812, 23.4"));
    EXPECT_EQ(report.LabelMax->text(), "Max:  812");

    f.main().formOption();
    EXPECT_EQ(f.main().formOption().CheckBoxTime->text(), QString::fromUtf8("時刻表示"));
}

namespace {

// The value of a key of the settings file as the program saved it.
int savedValue(const ProgramFixture& f, const char* key, const char* file = "co2monitor.ini")
{
    const QByteArray bytes = savedSettings(f, file);
    const QByteArray prefix = QByteArray("\n") + key + "=";
    const qsizetype at = bytes.indexOf(prefix);
    if (at < 0)
        return -999999;
    const qsizetype from = at + prefix.size();
    return bytes.mid(from, bytes.indexOf('\r', from) - from).toInt();
}

// Started, the main window's stored place standing on screen and fitted.
void startFitted(ProgramFixture& f)
{
    f.start();
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.main().windowPlacesSettled(); }));
    ProgramFixture::settle(200);
}

QString frameText(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

// Sizes saved at another scale factor, or cut by a frame, are fitted to the
// display's proportion 823 : 336 at the next start, decided by the width.
TEST(CompanionWindowsTest, StoredMainSizeOffTheProportionIsFittedAtTheStart)
{
    struct Case {
        const char* name;
        QByteArray keys;
    };
    const Case cases[] = {
        {"saved_at_another_scale_factor", "MainTop=100\r\nMainLeft=100\r\nMainWidth=521\r\nMainHeight=224\r\n"},
        {"too_high_for_its_width", "MainTop=100\r\nMainLeft=100\r\nMainWidth=700\r\nMainHeight=600\r\n"},
        // No frame: the outer size is the client's, and nothing tells that
        // the size came from elsewhere.
        {"without_title_bar", "MainTop=100\r\nMainLeft=100\r\nMainWidth=521\r\nMainHeight=224\r\nNoTitle=1\r\n"},
        {"no_place_stored", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f;
        f.writeSettings("[Option]\r\nDevNumChgMsg=0\r\n" + c.keys);
        startFitted(f);
        const QSize client = f.main().size();
        EXPECT_EQ(client.height(), client.width() * 336 / 823) << client.width() << "x" << client.height();
    }
}

// Without a stored top or left the logging window goes right below the
// main window, at its left: below the frame the main window stands in once
// it has been framed and fitted, not the one it was loaded with, so that
// the two do not overlap. Saved so, whether it was opened or not.
TEST(CompanionWindowsTest, LoggingWindowWithoutStoredPlaceStandsRightBelowTheMainWindow)
{
    struct Case {
        const char* name;
        QByteArray keys;
        bool drop;      // the keys come in a dropped file
        bool open;      // the logging window is opened before the end
        int fixedLeft;  // a stored ReportLeft, or -1
    };
    const QByteArray offProportion = "MainTop=100\r\nMainLeft=100\r\nMainWidth=521\r\nMainHeight=224\r\n";
    const Case cases[] = {
        {"first_start", "", false, true, -1},
        {"main_size_off_the_proportion", offProportion, false, true, -1},
        {"main_size_off_the_proportion_never_opened", offProportion, false, false, -1},
        {"only_the_left_stored", offProportion + "ReportLeft=600\r\n", false, true, 600},
        {"dropped_file_without_position_keys", "MainWidth=521\r\nMainHeight=224\r\n", true, true, -1},
        {"dropped_file_without_position_keys_never_opened", "MainWidth=521\r\nMainHeight=224\r\n", true, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f;
        const QByteArray keys = "[Option]\r\nDevNumChgMsg=0\r\n" + c.keys;
        f.writeSettings(c.drop ? QByteArray("[Option]\r\nDevNumChgMsg=0\r\nMainTop=10\r\nMainLeft=10\r\n") : keys);
        startFitted(f);
        if (c.drop) {
            QFile dropped(f.dir.filePath("dropped.ini"));
            ASSERT_TRUE(dropped.open(QIODevice::WriteOnly));
            dropped.write(keys);
            dropped.close();
            f.main().dropSettingsFile(dropped.fileName());
            ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.main().windowPlacesSettled(); }));
            ProgramFixture::settle(200);
        }
        const QRect main = f.main().frameGeometry();
        const QPoint below(c.fixedLeft >= 0 ? c.fixedLeft : main.left(), main.top() + main.height());
        if (c.open) {
            choose(f, ItemReport);
            TFormReport& report = f.main().formReport();
            EXPECT_TRUE(ProgramFixture::waitFor([&] { return report.frameGeometry().topLeft() == below; }, 3000))
                << "main " << frameText(main).toStdString() << ", logging window "
                << frameText(report.frameGeometry()).toStdString();
        }
        f.main().close();
        const char* file = c.drop ? "dropped.ini" : "co2monitor.ini";
        const auto value = [&](const char* key) { return savedValue(f, key, file); };
        EXPECT_EQ(value("ReportTop"), value("MainTop") + value("MainHeight"));
        EXPECT_EQ(value("ReportLeft"), c.fixedLeft >= 0 ? c.fixedLeft : value("MainLeft"));
    }
}

// The logging window cannot be narrower than its minimum: its place is
// worked out for the width it will have, so it stays inside the work area
// (1920 wide) even where the place asked for lies beyond its right edge.
TEST(CompanionWindowsTest, LoggingWindowPlacedAtItsMinimumWidthStaysOnTheWorkArea)
{
    struct Case {
        const char* name;
        QByteArray keys;
    };
    const Case cases[] = {
        {"no_width_stored", "ReportTop=100\r\nReportLeft=3000\r\n"},
        {"width_below_the_minimum", "ReportTop=100\r\nReportLeft=3000\r\nReportWidth=200\r\nReportHeight=100\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f;
        f.writeSettings("[Option]\r\nDevNumChgMsg=0\r\n" + c.keys);
        startFitted(f);
        choose(f, ItemReport);
        TFormReport& report = f.main().formReport();
        ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.main().windowPlacesSettled(); }));
        const QRect frame = report.frameGeometry();
        EXPECT_GE(report.width(), 290);
        EXPECT_EQ(frame.x() + frame.width(), 1920) << frameText(frame).toStdString();
        EXPECT_EQ(frame.y(), 100);
        f.main().close();
        EXPECT_EQ(savedValue(f, "ReportLeft") + savedValue(f, "ReportWidth"), 1920);
    }
}

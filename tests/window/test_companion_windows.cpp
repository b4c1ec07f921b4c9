/*
 * Runs the whole program on simulated sensors and checks how windows made late join a session
 * already under way. Each run builds a fixture, writes the settings or sets the locale, and only
 * then starts, because the start is what takes them up. Windows are opened through the main
 * window's menu, and what was saved is read back from the settings file after the main window
 * closes.
 */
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
#include "program_fixture.h"
#include "settings/form_option.h"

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

// A file that cannot be opened yields a marker, so a failure message tells it from an empty file.
QByteArray savedSettings(const ProgramFixture& f)
{
    QFile file(f.dir.filePath("co2monitor.ini"));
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
    };
    // The second case ends exactly on the 1920 x 1040 work area: 1520 + 400 = 1920 and 790 + 250 =
    // 1040.
    const Case cases[] = {
        {"inside_the_work_area", StoredPlaces},
        {"touching_its_far_edges", "ReportTop=790\r\nReportLeft=1520\r\nReportWidth=400\r\nReportHeight=250\r\n"
                                   "HistoryTop=590\r\nHistoryLeft=1220\r\nHistoryWidth=700\r\nHistoryHeight=450\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f;
        f.writeSettings("[Option]\r\nDevNumChgMsg=0\r\n" + c.places);
        f.start();
        f.main().close();
        // The fixture still holds the program here, so closing the main window has not destroyed
        // it.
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
        // The two window types share no pointer type, so one branch is cast to the base.
        QWidget* window = c.item == ItemReport ? static_cast<QWidget*>(&f.program->formReport())
                                               : &f.program->formHistory();
        ASSERT_TRUE(window->isVisible());
        EXPECT_TRUE(ProgramFixture::waitFor([&] { return window->frameGeometry() == c.stored; }, 3000))
            << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
            << window->frameGeometry().width() << "x" << window->frameGeometry().height();
        f.main().close();
        // Both places must survive, that of the window left unopened too.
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
    // Temperature goes first, so the CO2 line, logged last, can carry both values.
    f.sendFrame(test::PlainFrame(ItemTemperature, 4745));
    f.sendFrame(test::PlainFrame(ItemCo2, 812));
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.program->session().log().lines().lineCount() == 2; }));

    choose(f, ItemReport);
    TFormReport& report = f.program->formReport();
    EXPECT_EQ(report.PopupMenu1->actions().at(4)->text(), QString::fromUtf8("中止(&Z)"));
    report.flushMemo();
    EXPECT_EQ(report.Memo1->document()->blockCount(), 2);
    EXPECT_TRUE(report.Memo1->document()->lastBlock().text().endsWith(",  812, 23.4"));
    EXPECT_EQ(report.LabelMax->text(), "Max:  812");

    // Not opened from the menu: the accessor alone must supply the dialog, already translated.
    f.program->formOption();
    EXPECT_EQ(f.program->formOption().CheckBoxTime->text(), QString::fromUtf8("時刻表示"));
}

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <functional>

#include "log/form_report.h"
#include "log_fixture.h"
#include "support/test_message_boxes.h"
#include "support/test_save_dialog.h"

using namespace co2;
using co2::test::LogFixture;

namespace {

// The logging window over a log fed by the frame processor, with answered
// boxes and save dialog.
class ReportFixture : public LogFixture {
public:
    ReportFixture()
    {
        // This runs after the form is built, as members are initialised before the constructor's
        // body. The first reading is therefore stamped 14:03:27, and each default reading then
        // moves the clock on by two seconds.
        clock.dateTime = QDateTime(QDate(2024, 5, 1), QTime(14, 3, 27));
        form.resize(400, 300);
    }

    // What the memo shows once its pending changes are in.
    QStringList memoLines()
    {
        // The memo takes changes some time after the log does, so without this call the lines read
        // here could be older than the log.
        form.flushMemo();
        QStringList lines;
        // A text document has at least one block even when empty, so an empty memo gives a list
        // with one empty string, not an empty list.
        for (QTextBlock b = form.Memo1->document()->begin(); b.isValid(); b = b.next())
            lines << b.text();
        return lines;
    }
    // The log's lines in the form memoLines() gives. Index 0 is the heading, so a log with n
    // readings gives n + 1 strings.
    QStringList logLines() const
    {
        QStringList lines;
        for (int i = 0; i < log.lines().lineCount(); ++i)
            lines << log.lines().line(i);
        return lines;
    }
    // The marker for a file that cannot be opened keeps it apart from a file that exists but is
    // empty, and it shows up readably in a failed comparison.
    QByteArray fileBytes(const QString& name) const
    {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // The form is handed these three, so they are declared before it: members are built in order
    // and destroyed in reverse, which keeps them alive for the form's whole life.
    test::TestMessageBoxes boxes;
    test::TestSaveDialog dialog;
    test::TestPlacement placement;
    TFormReport form{ReportParts{log, environment, clock, locale, boxes, dialog, placement, [] { return 96; }}};
};

}  // namespace

TEST(FormReportTest, ShowsTheLogAndItsCaption)
{
    ReportFixture f;
    f.form.show();
    f.log.ResetLog();
    EXPECT_EQ(f.form.windowTitle(), "Logging data ");
    EXPECT_EQ(f.memoLines(), QStringList{"DateTime, CO2(ppm), Temp(C)"});
    f.reading(812);
    // The caption counts data lines only: the log now has two lines, the heading and one reading.
    EXPECT_EQ(f.form.windowTitle(), "Logging data  : 1");
    EXPECT_EQ(f.memoLines(), f.logLines());
    EXPECT_TRUE(f.form.Memo1->isReadOnly());
    // The form itself is shown at this point, so a false result comes from the box's own state and
    // not from a hidden parent.
    EXPECT_FALSE(f.form.CheckBoxRAW->isVisible()) << "hidden unless started with /R";
}

// The first humidity gives the log's header its fourth column: the shown
// log has it too, and a reader up in the log stays where they read.
TEST(FormReportTest, MemoTakesTheHeaderThatTheFirstHumidityChanges)
{
    ReportFixture f;
    f.form.resize(400, 200);
    f.form.show();
    for (int i = 0; i < 200; ++i)
        f.reading(812);
    f.memoLines();
    QScrollBar* bar = f.form.Memo1->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int readAt = bar->value();
    f.frame(test::PlainFrame(ItemHumidity, 4520));
    f.reading(900);
    EXPECT_EQ(f.memoLines(), f.logLines());
    EXPECT_EQ(f.memoLines().front(), "DateTime, CO2(ppm), Temp(C), RH(%)");
    EXPECT_EQ(f.memoLines().back(), "2024/05/01 14:10:07,  900, 23.4, 45.2");
    EXPECT_EQ(bar->value(), readAt);
}

TEST(FormReportTest, MemoMirrorsTheLogThroughTrimsAndResets)
{
    ReportFixture f;
    f.form.show();
    f.environment.maxRecordsValue = 5;
    for (int i = 0; i < 9; ++i)
        f.reading(500 + unsigned(i));
    f.environment.maxRecordsValue = 2;  // two lines go at the next reading
    f.reading(600);
    EXPECT_EQ(f.memoLines(), f.logLines());
    // Nine readings at a limit of 5 leave five data lines. The next one makes six and only two are
    // removed, so four remain: a lowered limit is reached over several readings, not at once.
    EXPECT_EQ(f.memoLines().size(), 1 + 4);
    // Switching the mode starts a new log, so the memo has to drop all its lines and take the raw
    // heading before the frame's line.
    f.log.setRawMode(true);
    f.frame(test::PlainFrame(ItemCo2, 812));
    EXPECT_EQ(f.memoLines(), f.logLines());
}

// Changes reach the memo together, some time after they came: whatever mix
// of new lines, trims and resets came in between, the memo then shows
// exactly the log's lines.
TEST(FormReportTest, GatheredChangesGiveExactlyTheLog)
{
    struct Case {
        const char* name;
        int linesBefore;  // shown in the memo before the gathered changes
        int maxRecords;
        int linesBetween;  // arrive between two updates of the memo
        bool resetBetween;
    };
    // In trims_beyond_the_shown_lines, 4 + 30 lines at a limit of 6 mean 28 removals: the four
    // shown lines and 24 that came and went without ever reaching the memo. In
    // limit_lowered_two_go_per_line, each of the four new lines removes two, so 20 lines become
    // 16, still above the limit of 8.
    const Case cases[] = {
        {"new_lines_only", 3, 100, 5, false},
        {"trims_within_the_shown_lines", 20, 20, 5, false},
        {"trims_beyond_the_shown_lines", 4, 6, 30, false},
        {"every_shown_line_goes", 6, 6, 6, false},
        {"single_line_log", 1, 1, 3, false},
        {"limit_lowered_two_go_per_line", 20, 8, 4, false},
        {"reset_between", 10, 100, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportFixture f;
        f.form.show();
        // The setup must not trim yet. With 20 lines before and a limit of 8, using the case's own
        // limit here would remove lines before the memo had shown them.
        f.environment.maxRecordsValue = std::max(c.maxRecords, c.linesBefore);
        for (int i = 0; i < c.linesBefore; ++i)
            f.reading(500 + unsigned(i));
        // This comparison also flushes the memo, which puts the first lines into it. The changes
        // made from here on stay gathered until the comparison at the end of the case.
        ASSERT_EQ(f.memoLines(), f.logLines());
        f.environment.maxRecordsValue = c.maxRecords;
        for (int i = 0; i < c.linesBetween; ++i) {
            // The reset falls after the first new line, so that line is gathered and then
            // discarded: the log ends with the heading and the two readings that follow.
            if (c.resetBetween && i == 1)
                f.log.ResetLog();
            f.reading(700 + unsigned(i));
        }
        EXPECT_EQ(f.memoLines(), f.logLines());
    }
}

// A hidden logging window costs nothing per reading: its memo is left
// alone, and filled from the log when the window is shown, following the
// newest line from there on.
TEST(FormReportTest, HiddenWindowIsFilledWhenShownAndFollows)
{
    ReportFixture f;
    f.environment.maxRecordsValue = 300;
    for (int i = 0; i < 400; ++i)
        f.reading(400 + unsigned(i), 1000);
    // One block is what an empty document has, so none of the 400 readings was put into the memo.
    EXPECT_EQ(f.form.Memo1->document()->blockCount(), 1) << "not fed while hidden";

    f.form.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.memoLines(), f.logLines());
    QScrollBar* bar = f.form.Memo1->verticalScrollBar();
    // Without a scroll range, value and maximum would both be 0 and the check for being at the
    // bottom would pass without proving anything.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    f.reading(900, 1000);
    f.form.flushMemo();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(f.memoLines().last().contains(" 900, "));

    // Hidden again with the reader up in the log: shown again, the reader is
    // on the same lines, though old lines went meanwhile.
    bar->setValue(100);
    // The block at the top left corner of the viewport is the first line the reader sees.
    const QString firstShown = f.form.Memo1->cursorForPosition(QPoint(0, 0)).block().text();
    f.form.hide();
    // The log is full, so this reading and the next each remove the oldest line. The reader's line
    // moves up two places in the document, which is why its text is compared and not the scroll
    // value.
    f.reading(901, 1000);
    f.reading(902, 1000);
    f.form.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.memoLines(), f.logLines());
    EXPECT_LT(bar->value(), bar->maximum());
    EXPECT_EQ(f.form.Memo1->cursorForPosition(QPoint(0, 0)).block().text(), firstShown);
}

// A full log has one copy, the log's own: the hidden window's view holds no
// text, and shown it has every line in order.
TEST(FormReportTest, HiddenWindowHoldsNoCopyOfAFullLog)
{
    ReportFixture f;
    // The fixture's default limit. The loop fills the log exactly to it, so nothing has been
    // trimmed until the single reading made further down.
    const int full = f.environment.maxRecordsValue;
    for (int i = 0; i < full; ++i)
        f.reading(400 + unsigned(i % 1600), 1000);
    ASSERT_EQ(f.lineCount(), 1 + full);
    EXPECT_TRUE(f.form.Memo1->document()->isEmpty());

    f.form.show();
    QCoreApplication::processEvents();
    const QStringList shown = f.memoLines();
    // The size is asserted first because the lines after it index into the list, and because a
    // wrong count is easier to read than two long lists that differ.
    ASSERT_EQ(shown.size(), 1 + full);
    EXPECT_EQ(shown.first(), f.line(0));
    EXPECT_EQ(shown[1], f.line(1));
    EXPECT_EQ(shown.last(), f.line(full));
    EXPECT_EQ(shown, f.logLines());

    f.form.hide();
    EXPECT_TRUE(f.form.Memo1->document()->isEmpty()) << "dropped at once when hidden";
    f.reading(1999, 1000);  // the oldest goes, a new one comes
    EXPECT_TRUE(f.form.Memo1->document()->isEmpty()) << "not fed while hidden";
    f.form.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.memoLines(), f.logLines());
    // The last line of the filling loop has 400 + 19999 % 1600 = 1199 ppm, so 1999 at the end can
    // only be the reading taken while the window was hidden.
    EXPECT_TRUE(f.memoLines().last().contains(" 1999, "));
}

// At a full log each reading takes the oldest line out of the view and adds
// one at the end. Only those places are laid out again: the lines between,
// the whole log, keep their layout, so a shown window costs per reading
// what a short log does.
TEST(FormReportTest, ANewLineAtAFullLogLeavesTheOtherLinesLaidOut)
{
    ReportFixture f;
    const int full = 2000;
    f.environment.maxRecordsValue = full;
    f.form.show();
    for (int i = 0; i < full; ++i)
        f.reading(400 + unsigned(i % 1600), 1000);
    f.form.flushMemo();
    QCoreApplication::processEvents();
    QTextDocument* document = f.form.Memo1->document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    const int middle = full / 2;
    const int shownAtTheEnd = document->blockCount() - 3;
    for (const int n : {middle, shownAtTheEnd})
        layout->blockBoundingRect(document->findBlockByNumber(n));  // lays it out
    const QString middleText = document->findBlockByNumber(middle).text();
    const QString endText = document->findBlockByNumber(shownAtTheEnd).text();

    f.reading(1999, 1000);
    f.form.flushMemo();
    ASSERT_EQ(f.memoLines(), f.logLines());
    // One line went above them: they are one block further up.
    const struct {
        const char* name;
        QTextBlock block;
        QString text;
    } kept[] = {
        {"middle", document->findBlockByNumber(middle - 1), middleText},
        {"near_the_end", document->findBlockByNumber(shownAtTheEnd - 1), endText},
    };
    for (const auto& k : kept) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.block.text(), k.text);
        EXPECT_GT(k.block.layout()->lineCount(), 0) << "its layout was thrown away";
    }
}

// At a full log, what the window puts on the screen after each new line is
// what a fresh painting of the whole view gives, for a reader following the
// newest line and for one up in the log.
TEST(FormReportTest, TheScreenShowsTheViewAsANewPaintingWould)
{
    const struct {
        const char* name;
        bool follow;
    } cases[] = {{"following", true}, {"up_in_the_log", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportFixture f;
        f.environment.maxRecordsValue = 300;
        f.form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.form));
        for (int i = 0; i < 300; ++i)
            f.reading(400 + unsigned(i), 1000);
        f.form.flushMemo();
        QCoreApplication::processEvents();
        if (!c.follow)
            f.form.Memo1->verticalScrollBar()->setValue(120);
        QScreen* screen = f.form.screen();
        for (unsigned ppm : {1500u, 1501u, 1502u}) {
            f.reading(ppm, 1000);
            f.form.flushMemo();
            QCoreApplication::processEvents();
            const QImage shown = screen->grabWindow(f.form.winId()).toImage();
            f.form.repaint();
            EXPECT_EQ(shown, screen->grabWindow(f.form.winId()).toImage()) << "after " << ppm;
        }
    }
}

// A reader who selected lines up in a full log copies those lines, however
// many old lines went meanwhile.
TEST(FormReportTest, ASelectionStaysOnItsLinesWhileOldOnesGo)
{
    ReportFixture f;
    f.environment.maxRecordsValue = 500;
    f.form.show();
    for (int i = 0; i < 500; ++i)
        f.reading(400 + unsigned(i), 1000);
    f.form.flushMemo();
    QTextCursor selection(f.form.Memo1->document()->findBlockByNumber(200));
    selection.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, 2);
    selection.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    f.form.Memo1->setTextCursor(selection);
    const QString selected = f.form.Memo1->textCursor().selectedText();
    ASSERT_TRUE(selected.contains(QStringLiteral(",  599, ")));
    for (int i = 0; i < 30; ++i) {
        f.reading(1100 + unsigned(i), 1000);
        if (i % 7 == 0)
            f.form.flushMemo();
    }
    f.form.flushMemo();
    QGuiApplication::clipboard()->clear();
    f.form.Memo1->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString(selected).replace(QChar::ParagraphSeparator, '\n'));
}

// A full log saved through the window, whole or thinned, and copied from
// its view: the lines as they were made, each byte.
TEST(FormReportTest, AFullLogIsSavedAndCopiedAsItsLines)
{
    ReportFixture f;
    f.environment.maxRecordsValue = 20000;
    f.environment.dateFormatValue = QString::fromUtf8("yyyy年mm月dd日");
    QStringList made{f.line(0)};
    for (int i = 0; i < 20000 + 9000; ++i) {
        f.reading(400 + unsigned(i % 1600), 1000);
        made << f.line(f.lineCount() - 1);
    }
    made.erase(made.begin() + 1, made.begin() + 1 + 9000);
    const auto fileOf = [&made](int n) {
        QString text;
        for (qsizetype i = 0; i < made.size(); i += (i == 0 ? 1 : n))
            text += made[i] + "\r\n";
        return (text + "\r\n").toUtf8();
    };

    const QList<QAction*> items = f.form.PopupMenu1->actions();
    const struct {
        const char* name;
        std::function<void()> save;
        int n;
    } saves[] = {
        {"save_button", [&] { f.form.ButtonCopy->click(); }, 1},
        {"thinned_to_12", [&] { items[0]->trigger(); }, 12},
        {"thinned_to_720", [&] { items[3]->trigger(); }, 720},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.name);
        const QString name = QString::fromLatin1(save.name) + ".csv";
        f.dialog.choices.push_back(f.folder.filePath(name));
        save.save();
        EXPECT_EQ(f.fileBytes(name), fileOf(save.n));
    }

    f.form.show();
    QCoreApplication::processEvents();
    f.form.Memo1->selectAll();
    QGuiApplication::clipboard()->clear();
    f.form.Memo1->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), made.join('\n'));
}

TEST(FormReportTest, ViewFollowsTheNewestLineOnlyFromTheBottom)
{
    ReportFixture f;
    f.environment.maxRecordsValue = 300;
    f.form.show();
    for (int i = 0; i < 400; ++i)
        f.reading(400 + unsigned(i), 1000);
    // Nothing was flushed during the loop, so this one update brings in all 400 readings and the
    // 100 removals that the limit of 300 causes.
    f.form.flushMemo();
    QScrollBar* bar = f.form.Memo1->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "at the bottom, the view follows";

    // A reader up in the log keeps the lines they read while old ones go.
    bar->setValue(100);
    const QString firstShown = f.form.Memo1->cursorForPosition(QPoint(0, 0)).block().text();
    f.reading(900, 1000);
    f.reading(901, 1000);
    f.form.flushMemo();
    // The view must not jump to the new lines while the reader is away from the bottom. The next
    // check adds that it does not drift with the removed lines either.
    EXPECT_LT(bar->value(), bar->maximum());
    EXPECT_EQ(f.form.Memo1->cursorForPosition(QPoint(0, 0)).block().text(), firstShown);

    // Back at the bottom, it follows again.
    bar->setValue(bar->maximum());
    f.reading(902, 1000);
    f.form.flushMemo();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(f.memoLines().last().contains(" 902, "));
}

// Opened for the first time with the log already long, the window is sized
// again once shown (a window manager frames it and the stored size is
// applied to the outer frame): the view shows the newest line and keeps
// following the lines that arrive after that.
TEST(FormReportTest, OpenedLateTheWindowFollowsTheNewestLine)
{
    ReportFixture f;
    for (int i = 0; i < 200; ++i)
        f.reading(400 + unsigned(i), 1000);
    f.form.show();
    QCoreApplication::processEvents();
    // A lower window shows fewer lines, so the scroll bar's maximum grows. A view that merely kept
    // its old value would now be short of the bottom and would stop following.
    f.form.resize(f.form.width(), f.form.height() - 25);
    QCoreApplication::processEvents();
    QScrollBar* bar = f.form.Memo1->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // Several readings are flushed one by one, because each update has to leave the view at the
    // bottom for the next one to follow.
    for (unsigned ppm : {900u, 901u, 902u}) {
        f.reading(ppm, 1000);
        f.form.flushMemo();
        EXPECT_EQ(bar->value(), bar->maximum()) << "after " << ppm;
    }
}

// The log can be read out: a click gives the memo the keys (it is still no
// tab stop), and the window's menu, wherever it is opened, copies.
TEST(FormReportTest, LogTextCanBeSelectedAndCopied)
{
    ReportFixture f;
    f.reading(812);
    f.reading(1012);
    f.form.show();
    f.form.activateWindow();
    // Key focus needs an active window, and activation is asynchronous, so the test waits for it
    // before it clicks and types.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form));
    EXPECT_FALSE(f.form.Memo1->focusPolicy() & Qt::TabFocus) << "not a tab stop";
    QTest::mouseClick(f.form.Memo1->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(f.form.Memo1->hasFocus());

    // Emptied before each copy, so that text left from an earlier one cannot satisfy the
    // comparison.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(f.form.Memo1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f.form.Memo1, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), f.logLines().join('\n')) << "Ctrl+A, Ctrl+Insert";

    const QList<QAction*> items = f.form.PopupMenu1->actions();
    ASSERT_EQ(items.size(), 8);
    EXPECT_TRUE(items[5]->isSeparator());
    QAction* copy = items[6];
    QAction* selectAll = items[7];
    EXPECT_EQ(copy->text(), "Copy(&C)");
    EXPECT_EQ(selectAll->text(), "Select All(&A)");
    // Moving the cursor without keeping the anchor drops the selection made by Ctrl+A, which is
    // what disables Copy.
    f.form.Memo1->moveCursor(QTextCursor::End);
    EXPECT_FALSE(copy->isEnabled()) << "nothing selected";
    selectAll->trigger();
    EXPECT_TRUE(copy->isEnabled());
    QGuiApplication::clipboard()->clear();
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), f.logLines().join('\n'));

    // The menu opens over the memo and over the rest of the window alike.
    const std::pair<const char*, QWidget*> places[] = {
        {"memo", f.form.Memo1->viewport()},
        {"button", f.form.ButtonClear},
        {"label", f.form.LabelMax},
        {"window", &f.form},
    };
    for (const auto& [name, widget] : places) {
        // Hidden before each event, so that a menu still open from the previous place does not
        // count as opened by this one.
        f.form.PopupMenu1->hide();
        // The event carries both the widget's own position and the global one. It is sent straight
        // to the widget, so no real mouse movement is involved.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(widget, &event);
        EXPECT_TRUE(f.form.PopupMenu1->isVisible()) << name;
    }
    f.form.PopupMenu1->hide();
}

TEST(FormReportTest, StatisticsLabels)
{
    ReportFixture f;
    f.form.RefreshStatistics();
    EXPECT_TRUE(f.form.LabelMax->text().isEmpty()) << "blank until data";
    f.reading(812);
    f.form.RefreshStatistics();
    EXPECT_EQ(f.form.LabelMax->text(), "Max:  812");
    EXPECT_EQ(f.form.LabelMin->text(), "Min:  812");
    EXPECT_EQ(f.form.LabelAve->text(), "Ave: 812.0");
    EXPECT_EQ(f.form.LabelVar->text(), "Vari: 0");
    EXPECT_EQ(f.form.LabelMax->toolTip(), "2024/05/01 14:03:27");
    // The first reading was at 14:03:27 and moved the clock on two seconds, so this one is at
    // 14:03:29. The tool tips tell when each extreme occurred: the minimum keeps the first time,
    // the maximum takes the second.
    f.reading(1012);
    f.form.RefreshStatistics();
    EXPECT_EQ(f.form.LabelMax->text(), "Max: 1012");
    EXPECT_EQ(f.form.LabelMin->toolTip(), "2024/05/01 14:03:27");
    EXPECT_EQ(f.form.LabelMax->toolTip(), "2024/05/01 14:03:29");

    // RefreshStatistics() is not called after this, so the reset itself has to blank the labels
    // and the tool tip.
    f.log.ResetLog();
    for (QLabel* label : {f.form.LabelMax, f.form.LabelMin, f.form.LabelAve, f.form.LabelVar})
        EXPECT_TRUE(label->text().isEmpty());
    EXPECT_TRUE(f.form.LabelMax->toolTip().isEmpty());
}

TEST(FormReportTest, ClearAsksFirst)
{
    ReportFixture f;
    f.reading(812);
    // One answer for each click, in order. Closing the box without choosing must count as No.
    f.boxes.answers = {ResultNo, ResultClosed, ResultYes};
    f.form.ButtonClear->click();
    f.form.ButtonClear->click();
    EXPECT_EQ(f.log.lines().lineCount(), 2) << "only Yes clears";
    f.form.ButtonClear->click();
    // The heading stays, so a cleared log has one line and not zero.
    EXPECT_EQ(f.log.lines().lineCount(), 1);
    ASSERT_EQ(f.boxes.shown.size(), 3u);
    EXPECT_EQ(f.boxes.shown[0].text, "Do you want to delete the data?");
    EXPECT_EQ(f.boxes.shown[0].kind, MessageKind::Confirmation);
    EXPECT_EQ(f.boxes.shown[0].owner, &f.form);

    // The language is changed after the form was built, so the question's text has to be chosen
    // when it is asked.
    f.locale.values().japanese = true;
    f.form.ButtonClear->click();
    EXPECT_EQ(f.boxes.shown.back().text, QString::fromUtf8("データを削除しますか？"));
}

TEST(FormReportTest, RawCheckBoxSwitchesTheMode)
{
    ReportFixture f;
    f.form.show();
    f.reading(812);
    f.form.CheckBoxRAW->show();
    f.form.CheckBoxRAW->click();
    EXPECT_TRUE(f.log.RawMode());
    // The reading of 812 is gone: lines of the two modes are never mixed in one log, and each
    // switch leaves only the new mode's heading.
    EXPECT_EQ(f.memoLines(), QStringList{"D0,D1,D2,D3,D4,D5,D6,D7, Time"});
    f.form.CheckBoxRAW->click();
    EXPECT_FALSE(f.log.RawMode());
    EXPECT_EQ(f.memoLines(), QStringList{"DateTime, CO2(ppm), Temp(C)"});
}

TEST(FormReportTest, SaveThroughTheDialog)
{
    struct Case {
        const char* name;
        const char* typed;    // relative to the folder
        const char* written;  // the file that must appear
    };
    const Case cases[] = {
        {"proposed_name_taken", "2024-05-01 14-03.csv", "2024-05-01 14-03.csv"},
        {"no_extension_gets_csv", "data", "data.csv"},
        {"other_extension_stays", "data.txt", "data.txt"},
        {"bare_dot_gets_csv_after_it", "data.", "data..csv"},
        {"odd_characters", "a b;c,d'\xE6\x97\xA5", "a b;c,d'\xE6\x97\xA5.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportFixture f;
        f.environment.saveFolderValue = QDir(f.folder.path()).filePath("start");
        QDir(f.folder.path()).mkdir("start");
        f.reading(812);
        f.dialog.choices.push_back(f.folder.filePath(QString::fromUtf8(c.typed)));
        f.form.ButtonCopy->click();
        ASSERT_EQ(f.dialog.asked.size(), 1u);
        EXPECT_EQ(f.dialog.asked[0].proposedPath, f.folder.filePath("start/2024-05-01 14-03.csv"));
        EXPECT_EQ(f.dialog.asked[0].filters, QStringList({"CSV file (*.csv)", "All file (*)"}));
        EXPECT_EQ(f.fileBytes(QString::fromUtf8(c.written)),
                  QByteArray("DateTime, CO2(ppm), Temp(C)\r\n2024/05/01 14:03:27,  812, 23.4\r\n\r\n"));
        EXPECT_EQ(f.environment.saveFolderValue, f.folder.path() + "/")
            << "the chosen folder is the save folder, with its separator";
        EXPECT_TRUE(f.boxes.shown.empty());
        EXPECT_EQ(f.log.lines().lineCount(), 2) << "a save through the dialog keeps the log";
    }
}

TEST(FormReportTest, SaveAsksBeforeReplacingAFile)
{
    ReportFixture f;
    f.reading(812);
    const QString path = f.folder.filePath("kept.csv");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    f.environment.saveFolderValue = "/elsewhere";
    // Two choices for three clicks: the third finds the list used up, which stands for a cancelled
    // dialog.
    f.dialog.choices = {path, path};
    f.boxes.answers = {ResultNo, ResultYes};
    f.form.ButtonCopy->click();
    EXPECT_EQ(f.fileBytes("kept.csv"), "old") << "No writes nothing";
    EXPECT_EQ(f.environment.saveFolderValue, "/elsewhere") << "and keeps the save folder";
    ASSERT_EQ(f.boxes.shown.size(), 1u);
    EXPECT_EQ(f.boxes.shown[0].text, path + " exists.\r\n\r\nOverwrite?");
    EXPECT_EQ(f.boxes.shown[0].buttons, unsigned(ButtonYes | ButtonNo));

    f.form.ButtonCopy->click();
    EXPECT_TRUE(f.fileBytes("kept.csv").startsWith("DateTime"));

    // Cancelled: nothing asked, nothing written.
    f.form.ButtonCopy->click();
    // Still the two questions from the first two clicks; a cancelled dialog adds none.
    EXPECT_EQ(f.boxes.shown.size(), 2u);
}

TEST(FormReportTest, SaveFailureIsReported)
{
    struct Case {
        const char* name;
        const char* chosen;  // relative to the folder, which holds a file "file"
    };
    // The first two paths do not exist, so writing fails without a question. The third exists as a
    // folder, so the overwrite question comes first and the failure only after Yes.
    const Case cases[] = {
        {"folder_missing", "missing/data.csv"},
        {"folder_is_a_file", "file/data.csv"},
        {"name_is_a_folder", "folder.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportFixture f;
        QFile file(f.folder.filePath("file"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        QDir(f.folder.path()).mkdir("folder.csv");
        f.reading(812);
        f.dialog.choices.push_back(f.folder.filePath(c.chosen));
        f.boxes.answers = {ResultYes, ResultOk};  // the existing folder.csv is "replaced"
        f.form.ButtonCopy->click();
        ASSERT_FALSE(f.boxes.shown.empty());
        // The last box is the one checked, since name_is_a_folder shows the overwrite question
        // before it.
        EXPECT_EQ(f.boxes.shown.back().text, "\nFile could not be created.");
        EXPECT_EQ(f.boxes.shown.back().kind, MessageKind::Error);
        EXPECT_EQ(f.boxes.shown.back().owner, &f.form);
        EXPECT_EQ(f.log.lines().lineCount(), 2);
    }
}

TEST(FormReportTest, ThinningMenuSavesEveryNthLine)
{
    ReportFixture f;
    for (int i = 0; i < 25; ++i)
        f.reading(401 + unsigned(i), 1000);
    const QList<QAction*> items = f.form.PopupMenu1->actions();
    ASSERT_EQ(items.size(), 8) << "the design's five, a separator, Copy and Select All";
    EXPECT_EQ(items[4]->text(), "Cancel(&Z)");
    f.dialog.choices.push_back(f.folder.filePath("thin.csv"));
    items[0]->trigger();
    const QByteArray bytes = f.fileBytes("thin.csv");
    // Of 25 readings, 401 to 425, every twelfth is kept, starting with the first: 401, 413 and
    // 425. With the heading and the empty closing line that makes five line ends.
    EXPECT_EQ(bytes.count("\r\n"), 1 + 3 + 1);
    EXPECT_TRUE(bytes.contains(",  401, ") && bytes.contains(",  413, ") && bytes.contains(",  425, "));
    items[4]->trigger();
    EXPECT_EQ(f.dialog.asked.size(), 1u) << "Cancel does nothing";
}

TEST(FormReportTest, RawSaveCarriesTheTableAndTheLabel)
{
    ReportFixture f;
    // The mode is set before the frame arrives, as switching afterwards would clear the log.
    f.log.setRawMode(true);
    f.environment.label = QStringLiteral("USB #1");
    f.frame(test::PlainFrame(ItemCo2, 812));
    f.dialog.choices.push_back(f.folder.filePath("raw.csv"));
    f.form.ButtonCopy->click();
    // The bytes are written as received, in hex: 812 is 03,2C, and 7F is the sum of the three
    // bytes before it. The table and the label follow the log's lines, one line each.
    EXPECT_EQ(f.fileBytes("raw.csv"),
              QByteArray("D0,D1,D2,D3,D4,D5,D6,D7, Time\r\n50,03,2C,7F,0D,00,00,00, 14:03:27\r\n"
                         "00,00,00,00,00,00,00,00, Magic_table\r\nUSB #1\r\n"));
}

// Also run on a screen of twice the density (QT_SCALE_FACTOR=2), with the
// pixels per inch the main window measures there: the toolkit already
// scales the places, so the statistics rows keep their design gap and stay
// inside the window.
TEST(FormReportTest, StatisticsRowsFitAtTheMeasuredDensity)
{
    ReportFixture f;
    f.form.show();
    QCoreApplication::processEvents();
    // The logical density times the ratio gives physical pixels per inch: 96 at a ratio of 2 is
    // 192.
    const int measured = qRound(f.form.logicalDpiX() * f.form.devicePixelRatioF());
    // A second window on the same log, because the fixture's own form is tied to a fixed 96.
    TFormReport form{ReportParts{f.log, f.environment, f.clock, f.locale, f.boxes, f.dialog, f.placement,
                                 [measured] { return measured; }}};
    f.form.hide();
    form.ShowRawCheckBox();
    form.show();
    form.resize(290, 130);
    QCoreApplication::processEvents();
    // The window is made small so that rows placed too low would be cut off. A rectangle's
    // bottom() is its last row inside, hence the limit of height - 1.
    for (QLabel* label : {form.LabelMax, form.LabelMin, form.LabelAve, form.LabelVar})
        EXPECT_LE(label->geometry().bottom(), form.height() - 1) << label->objectName().toStdString() << " cut off";
    // The gap is in the toolkit's own units and so is 12 at any ratio. Scaling it again by a
    // density of 192 would make it 24.
    EXPECT_EQ(form.LabelMin->y() - form.LabelMax->y(), 12)
        << "at " << measured << " dpi, ratio " << form.devicePixelRatioF();
}

TEST(FormReportTest, LayoutFollowsTheSize)
{
    ReportFixture f;
    f.form.ShowRawCheckBox();
    f.form.show();
    f.form.resize(300, 400);
    QCoreApplication::processEvents();
    // At a width of 300 the right edge alone would put Close at 300 - 40 - 8 = 252; the RAW box
    // sets a lower bound that wins when it reaches further.
    EXPECT_GE(f.form.ButtonClose->x(), f.form.CheckBoxRAW->geometry().right() + 8) << "the RAW box never covers Close";
    f.form.resize(500, 400);
    QCoreApplication::processEvents();
    const int h = f.form.height();
    EXPECT_EQ(f.form.ButtonCopy->y(), h - 25 - 5);
    EXPECT_EQ(f.form.ButtonClear->y(), f.form.ButtonCopy->y());
    EXPECT_EQ(f.form.ButtonClose->geometry(), QRect(500 - 40 - 8, h - 30, 40, 25));
    // The memo takes the full width and leaves 35 pixels below it: the 25 of the buttons and 5
    // above and below them.
    EXPECT_EQ(f.form.Memo1->geometry(), QRect(0, 0, 500, h - 25 - 10));
    EXPECT_EQ(f.form.LabelMax->y(), h - 31);
    EXPECT_EQ(f.form.LabelMin->y(), h - 31 + 12);
    EXPECT_EQ(f.form.LabelVar->y(), f.form.LabelMin->y());
    EXPECT_EQ(f.form.CheckBoxRAW->y(), h - 32);
    EXPECT_EQ(f.form.ButtonClear->x(), 55) << "other left edges stay";
}

TEST(FormReportTest, ActivationKeepsTheWindowInTheWorkArea)
{
    ReportFixture f;
    f.placement.workArea = QRect(0, 0, 1280, 760);
    f.form.show();
    // Off to the right and above the work area at once, so both directions have to be corrected.
    f.form.move(2000, -300);
    QEvent activate(QEvent::WindowActivate);
    // Sent directly, so the handler runs at once and does not depend on a window manager
    // activating the window.
    QCoreApplication::sendEvent(&f.form, &activate);
    const QRect frame = f.form.frameGeometry();
    // A rectangle's right() is its last column inside, so a frame that ends flush with the work
    // area has 1279 here.
    EXPECT_EQ(frame.right() + 1, 1280);
    EXPECT_EQ(frame.top(), 0);
}

/*
 * Tests how the main window keeps its proportion, its menu, its dragging without a title bar and
 * its stored places. FitAspectSize is checked alone as a plain calculation; the other tests start
 * the whole program through ProgramFixture, with settings in a directory of its own. Window
 * changes take effect some time after they are asked for, so the helpers wait for a settled state
 * before a size or position is compared. Menu items are addressed by position, so the tests depend
 * on the order of the menu.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "log/form_report.h"
#include "settings/form_option.h"
#include "support/program_fixture.h"
#include "window/aspect_fit.h"

using namespace co2;
using co2::test::ProgramFixture;

namespace {

// The proportion 823 : 336 after a resize: a changed width decides the
// height, else a changed height the width; kept within the largest client
// area, in 64-bit arithmetic.
struct AspectCase {
    const char* name;
    QSize client;
    // The size after the previous fitting. Comparing client with it tells which side changed, as
    // the current size alone cannot.
    QSize fitted;
    QSize largest;
    QSize expected;
};
void PrintTo(const AspectCase& c, std::ostream* os)
{
    *os << c.name;
}

class FitAspectSizeTest : public ::testing::TestWithParam<AspectCase> {};

TEST_P(FitAspectSizeTest, KeepsTheProportion)
{
    const AspectCase& c = GetParam();
    EXPECT_EQ(FitAspectSize(c.client, c.fitted, c.largest), c.expected);
}

// Wider than the proportion allows for its height: at width 1916 the height is 782, well below
// 1011. In the rows that are cut, it is therefore the width that sets the limit.
const QSize Large(1916, 1011);

// Fractions are dropped, not rounded: width 1000 gives 1000 x 336 / 823 = 408.3 and so 408, height
// 400 gives 400 x 823 / 336 = 979.8 and so 979. The last row shows the lower end: neither side
// falls below 1.
INSTANTIATE_TEST_SUITE_P(
    Table, FitAspectSizeTest,
    ::testing::Values(AspectCase{"width_changed", {1000, 336}, {823, 336}, Large, {1000, 408}},
                      AspectCase{"only_height_changed", {823, 400}, {823, 336}, Large, {979, 400}},
                      AspectCase{"both_changed_width_wins", {900, 500}, {823, 336}, Large, {900, 367}},
                      AspectCase{"nothing_changed", {823, 336}, {823, 336}, Large, {823, 336}},
                      // 7000000 x 336 overflows 32 bits; the result is cut to the work area.
                      AspectCase{"huge_width", {7000000, 100}, {823, 336}, Large, {1916, 782}},
                      AspectCase{"huge_height", {823, 16777215}, {823, 336}, Large, {1916, 782}},
                      AspectCase{"negative_width", {-2147483647 - 1, 336}, {823, 336}, Large, {1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// Started, with the stored places standing on screen.
void startSettled(ProgramFixture& f)
{
    f.start();
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.main().windowPlacesSettled(); }));
}

// The position is the index in the popup menu: 0 opens the options, 1 the report, 2 and 3 switch
// staying on top on and off, 4 and 5 hide and show the title bar. An item inserted in the menu
// shifts the numbers used in these tests.
QAction* menuItem(ProgramFixture& f, int position)
{
    return f.main().PopupMenu1().actions().at(position);
}

// Runs the idle pass until the main window's fitting has settled.
void fitted(ProgramFixture& f)
{
    // The pause lets the pending resize arrive first; fitting before that would work on the old
    // size.
    ProgramFixture::settle(200);
    f.main().FitAspect();
}

TEST(MainWindowBehaviourTest, StayOnTopSwitchesTheMenuAndTheDialogOpensModally)
{
    ProgramFixture f;
    f.start();
    // Of each pair the item for the present state is disabled. At the start the window does not
    // stay on top, so the item that ends it is off.
    EXPECT_FALSE(menuItem(f, 3)->isEnabled());
    menuItem(f, 2)->trigger();
    EXPECT_FALSE(menuItem(f, 2)->isEnabled());
    EXPECT_TRUE(menuItem(f, 3)->isEnabled());
    EXPECT_TRUE(f.main().windowFlags() & Qt::WindowStaysOnTopHint);

    // A marker value: it shows afterwards whether closing the dialog reset the count.
    f.program->session().reading().BadFrameCount = 5;
    QWidget* modal = nullptr;
    // Queued before the dialog is opened, because the trigger below does not return while the
    // dialog is up. The timer fires inside the dialog's own event loop, notes the modal window and
    // clicks OK, without which the test would hang.
    QTimer::singleShot(0, [&] {
        modal = QApplication::activeModalWidget();
        f.main().formOption().ButtonOK->click();
    });
    menuItem(f, 0)->trigger();  // returns once the dialog has closed
    EXPECT_EQ(modal, &f.main().formOption());
    EXPECT_EQ(f.program->session().reading().BadFrameCount, 0);  // an accepted OK starts afresh

    menuItem(f, 3)->trigger();
    EXPECT_TRUE(menuItem(f, 2)->isEnabled());
    EXPECT_FALSE(f.main().windowFlags() & Qt::WindowStaysOnTopHint);
    // With staying on top switched off the same item opens the dialog without blocking, so the
    // trigger returns at once and the test can go on to click Cancel itself.
    menuItem(f, 0)->trigger();
    EXPECT_TRUE(f.main().formOption().isVisible());
    EXPECT_FALSE(f.main().formOption().isModal());
    f.program->session().reading().BadFrameCount = 5;
    f.main().formOption().ButtonCancel->click();
    EXPECT_EQ(f.program->session().reading().BadFrameCount, 5);  // Cancel leaves it
}

TEST(MainWindowBehaviourTest, ResizingKeepsTheProportionAndTheTitleBarRefitsIt)
{
    ProgramFixture f;
    startSettled(f);
    EXPECT_FALSE(f.main().windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(f.main().windowFlags() & Qt::WindowMinimizeButtonHint);

    f.main().resize(1000, f.main().height());
    fitted(f);
    EXPECT_EQ(f.main().size(), QSize(1000, 408));

    // Only the bottom edge dragged: the width follows.
    f.main().resize(1000, 300);
    // The width is still the fitted 1000, so the height counts as the changed side: 300 x 823 /
    // 336 = 734.8, which gives 734.
    fitted(f);
    EXPECT_EQ(f.main().size(), QSize(734, 300));

    // Hiding the title bar refits the height to the width.
    f.main().resize(734, 280);
    // Triggered right after the resize, with no fitting in between. An ordinary fitting would see
    // a changed height and narrow the window to 685; the switch goes by the width instead, and 734
    // x 336 / 823 = 299.7 gives 299.
    menuItem(f, 4)->trigger();
    EXPECT_TRUE(f.main().windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(menuItem(f, 4)->isEnabled());
    EXPECT_TRUE(menuItem(f, 5)->isEnabled());
    EXPECT_TRUE(f.program->session().settings().settings().Option.NoTitle);
    fitted(f);
    EXPECT_EQ(f.main().size(), QSize(734, 299));

    // The height is put off again so that showing the title bar has something to correct;
    // otherwise the expected size would already be there.
    f.main().resize(734, 280);
    menuItem(f, 5)->trigger();
    EXPECT_FALSE(f.main().windowFlags() & Qt::FramelessWindowHint);
    fitted(f);
    EXPECT_EQ(f.main().size(), QSize(734, 299));
}

// Without a title bar the window is dragged by its top 20 pixels; a press
// lower down moves nothing.
struct DragCase {
    const char* name;
    // Counted from the top of the window, from 0: the 20 pixels of the strip are 0 to 19, so the
    // rows for 19 and 20 lie on either side of the edge.
    int pressY;
    bool moves;
};
void PrintTo(const DragCase& c, std::ostream* os)
{
    *os << c.name;
}

class DragStripTest : public ::testing::TestWithParam<DragCase> {};

TEST_P(DragStripTest, PressInTheTopStripMovesTheFramelessWindow)
{
    ProgramFixture f;
    startSettled(f);
    f.main().SetNoTitle(true);
    // Changing window flags hides a widget in Qt until it is shown again, so the starting position
    // is read once the window is back.
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.main().isVisible(); }));
    const QPoint before = f.main().frameGeometry().topLeft();
    const QPoint press(50, GetParam().pressY);
    const QPoint pressGlobal = f.main().mapToGlobal(press);
    // Sends the event straight to the window, with both the local and the global position, so that
    // the real pointer plays no part.
    auto send = [&](QEvent::Type type, QPoint local, QPoint global, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(local), QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&f.main(), &event);
    };
    send(QEvent::MouseButtonPress, press, pressGlobal, Qt::LeftButton);
    send(QEvent::MouseMove, press + QPoint(100, 60), pressGlobal + QPoint(100, 60), Qt::LeftButton);
    // The list of pressed buttons is empty here, because on a release it describes the state after
    // the button has gone up.
    send(QEvent::MouseButtonRelease, press + QPoint(100, 60), pressGlobal + QPoint(100, 60), Qt::NoButton);
    const QPoint expected = GetParam().moves ? before + QPoint(100, 60) : before;
    // Polled for up to three seconds, since the window system carries out a move some time after
    // it was asked for.
    EXPECT_TRUE(ProgramFixture::waitFor([&] { return f.main().frameGeometry().topLeft() == expected; }, 3000))
        << f.main().frameGeometry().x() << "," << f.main().frameGeometry().y();
}

INSTANTIATE_TEST_SUITE_P(Table, DragStripTest,
                         ::testing::Values(DragCase{"top_strip", 5, true},
                                           DragCase{"last_pixel_of_the_strip", 19, true},
                                           DragCase{"below_the_strip", 20, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Stored places and sizes a user edited or a damaged file holds: the
// windows stay within the work area (1920 x 1040 at the origin) once
// shown, and the arithmetic on the way never overflows.
struct PlaceCase {
    const char* name;
    // Raw lines for the [Option] section, written to the file as they stand.
    const char* keys;
};
void PrintTo(const PlaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class StoredPlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(StoredPlaceTest, WindowsStayOnTheWorkArea)
{
    ProgramFixture f;
    QFile file(f.dir.filePath("co2monitor.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Written and closed before the start, because the program reads its settings then.
    file.write(QByteArray("[Option]\r\n") + GetParam().keys);
    file.close();
    f.start();
    f.main().FitAspect();
    // A window never opened keeps its keys as they were; opened, it is fitted.
    f.main().PopupMenu1().actions().at(1)->trigger();

    // The whole frame has to lie inside, borders and title bar included, not just the client area.
    const QRect workArea(0, 0, 1920, 1040);
    // The casts give both entries the same pointer type, which the braced list needs.
    for (const QWidget* window : {static_cast<QWidget*>(&f.main()), static_cast<QWidget*>(&f.main().formReport())}) {
        // Placed again once its frame is known.
        EXPECT_TRUE(ProgramFixture::waitFor([&] { return workArea.contains(window->frameGeometry()); }, 5000))
            << window->objectName().toStdString() << " " << window->frameGeometry().x() << ","
            << window->frameGeometry().y() << " " << window->frameGeometry().width() << "x"
            << window->frameGeometry().height();
    }
    // Closing the main window saves the settings, so the file is read after it.
    f.program->formMain().close();
    QFile saved(f.dir.filePath("co2monitor.ini"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    for (const char* key : {"MainWidth", "MainHeight", "ReportWidth", "ReportHeight"}) {
        const qsizetype at = text.indexOf(QLatin1String(key) + QLatin1Char('='));
        ASSERT_GE(at, 0) << key;
        // Takes the text from behind the equals sign up to the end of the line. Text that is no
        // number gives 0 and so fails the check for at least 1.
        const int value = text.mid(at + qsizetype(strlen(key)) + 1).section(QLatin1Char('\r'), 0, 0).toInt();
        EXPECT_GE(value, 1) << key;
        EXPECT_LE(value, 1920) << key;
    }
}

// The extremes are the ends of a 32-bit int, where adding a size to a position or changing a sign
// would overflow. The row with 32767 is different: it overflows nothing, but is far larger than
// the work area.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredPlaceTest,
    ::testing::Values(
        PlaceCase{"width_seven_million", "MainWidth=7000000\r\n"},
        PlaceCase{"width_most_negative", "MainWidth=-2147483648\r\n"},
        PlaceCase{"height_most_negative", "MainHeight=-2147483648\r\n"},
        PlaceCase{"largest_x11_size",
                  "MainWidth=32767\r\nMainHeight=32767\r\nReportWidth=32767\r\nReportHeight=32767\r\n"},
        PlaceCase{"places_at_the_limits",
                  "MainTop=-2147483648\r\nMainLeft=2147483646\r\nReportTop=2147483646\r\nReportLeft=-2147483648\r\n"},
        PlaceCase{"report_sizes_most_negative", "ReportWidth=-2147483648\r\nReportHeight=-2147483648\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

/*
 * Drives real message boxes and checks what they return, how they look, where they stand and when
 * they go away. The blocking call runs its own event loop, so a test first queues an action
 * through whenBoxShows and then shows the box; the action looks at the box, then answers or closes
 * it, and that lets the call return. The open form returns at once with a holder and gives its
 * answer to a callback, so those tests act on the box directly and pump events themselves.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

#include "window/message_boxes.h"

using namespace co2;

namespace {

// Runs `act` on the modal box once it is up, from inside its event loop.
void whenBoxShows(std::function<void(QMessageBox*)> act)
{
    // A zero timer fires only when an event loop runs, so this has to be queued before the
    // blocking call. The assertion leaves just this lambda: without a box, act is skipped and the
    // test body goes on.
    QTimer::singleShot(0, [act = std::move(act)] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr) << "no modal box is showing";
        act(box);
    });
}

// The box's buttons from left to right, as the user sees them.
QStringList buttonTextsLeftToRight(QMessageBox* box)
{
    // The order of buttons() need not be the order on screen, so they are sorted by x. The
    // positions mean something only once the box is laid out, hence the call while it shows.
    QList<QAbstractButton*> buttons = box->buttons();
    std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    QStringList texts;
    for (auto* b : buttons)
        texts << b->text();
    return texts;
}

// Compares the whole label with its mnemonic mark: "&No" finds the button, "No" gives null.
QAbstractButton* buttonWithText(QMessageBox* box, const QString& text)
{
    for (auto* b : box->buttons())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Gives each test a fresh visible owner and its own MessageBoxes. Members are destroyed in reverse
// order, so boxes goes before the owner its boxes stood over.
class MessageBoxesTest : public ::testing::Test {
protected:
    MessageBoxesTest()
    {
        owner.setObjectName(QStringLiteral("owner"));
        owner.setGeometry(100, 80, 400, 300);
        owner.show();
    }

    // Blocks until the box is answered or closed, so the action that ends it must be queued
    // beforehand.
    int show(unsigned buttons, MessageKind kind = MessageKind::Confirmation)
    {
        return boxes.ShowMessageBox(QStringLiteral("Question?"), kind, buttons, 0, &owner);
    }

    QWidget owner;
    MessageBoxes boxes;
};

// One row drives both answer tests, so the blocking and the open form are held to the same
// results.
struct AnswerCase {
    const char* name;
    unsigned buttons;
    // Must answer or close the box it gets; otherwise the blocking call would not return.
    std::function<void(QMessageBox*)> answer;
    int expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AnswerCase. Failures then print the row's name instead of raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

class MessageBoxAnswerTest : public MessageBoxesTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(MessageBoxAnswerTest, ReturnsThePressedButton)
{
    const AnswerCase& c = GetParam();
    whenBoxShows(c.answer);
    EXPECT_EQ(show(c.buttons), c.expected);
}

// A box that does not wait: the call returns at once, the box stands
// window-modal over its owner, and the answer comes through the callback.
TEST_P(MessageBoxAnswerTest, AnOpenBoxReportsThePressedButtonLater)
{
    const AnswerCase& c = GetParam();
    // Empty means no answer yet, which no result code could be mistaken for.
    std::optional<int> answered;
    // The holder must live until the end of the test: letting it go closes the box without
    // reporting an answer.
    const auto held = boxes.OpenMessageBox(QStringLiteral("Question?"), MessageKind::Confirmation, c.buttons, 0, &owner,
                                           [&](int r) { answered = r; });
    EXPECT_FALSE(answered) << "returned before any answer";
    // QPointer turns null when the box is destroyed, which the last check relies on.
    QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr) << "no box is showing";
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->parentWidget(), &owner);

    c.answer(box);
    QCoreApplication::processEvents();
    ASSERT_TRUE(answered);
    EXPECT_EQ(*answered, c.expected);
    // processEvents() does not carry out deferred deletions here, so they are asked for by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull()) << "an answered box deletes itself";
}

// The key is captured by value because the returned closure is stored in the row and runs long
// after this call.
const auto pressKey = [](Qt::Key key) { return [key](QMessageBox* box) { QTest::keyClick(box, key); }; };
const auto click = [](const char* text) {
    return [text](QMessageBox* box) {
        QAbstractButton* b = buttonWithText(box, QString::fromLatin1(text));
        ASSERT_NE(b, nullptr) << text;
        QTest::mouseClick(b, Qt::LeftButton);
    };
};
const auto closeBox = [](QMessageBox* box) { box->close(); };

// Nine rows through two tests make 18 tests. The row name becomes part of the test name, so it
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Answers, MessageBoxAnswerTest,
                         ::testing::Values(
                             // Escape presses No when there is one, else OK.
                             AnswerCase{"escape_on_yes_no", ButtonYes | ButtonNo, pressKey(Qt::Key_Escape), ResultNo},
                             AnswerCase{"escape_on_ok", ButtonOk, pressKey(Qt::Key_Escape), ResultOk},
                             // Enter presses the default: OK when there is one, else Yes.
                             AnswerCase{"enter_on_ok", ButtonOk, pressKey(Qt::Key_Return), ResultOk},
                             AnswerCase{"enter_on_yes_no", ButtonYes | ButtonNo, pressKey(Qt::Key_Return), ResultYes},
                             AnswerCase{"click_no", ButtonYes | ButtonNo, click("&No"), ResultNo},
                             AnswerCase{"click_yes", ButtonYes | ButtonNo, click("&Yes"), ResultYes},
                             // The title-bar close is none of the buttons, even where Escape has one.
                             AnswerCase{"close_yes_no", ButtonYes | ButtonNo, closeBox, ResultClosed},
                             AnswerCase{"close_ok", ButtonOk, closeBox, ResultClosed},
                             // A set without any button still gets one to answer with.
                             AnswerCase{"no_buttons_gets_ok", 0u, pressKey(Qt::Key_Return), ResultOk}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageBoxesTest, ShowsTitleIconAndButtonsInTheirOrder)
{
    // Holds copies, because the box is gone by the time the expectations run.
    struct Seen {
        QString title;
        QMessageBox::Icon icon;
        QStringList buttons;
        QString text;
        Qt::TextFormat format;
    } seen;
    const auto look = [&seen](QMessageBox* box) {
        seen = {box->windowTitle(), box->icon(), buttonTextsLeftToRight(box), box->text(), box->textFormat()};
        box->close();
    };

    whenBoxShows(look);
    show(ButtonYes | ButtonNo, MessageKind::Confirmation);
    EXPECT_EQ(seen.title, QStringLiteral("Confirm"));
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons, QStringList({QStringLiteral("&Yes"), QStringLiteral("&No")}));

    // whenBoxShows acts once, so look is queued again before each box.
    whenBoxShows(look);
    boxes.ShowMessageBox(QStringLiteral("<b>C:\\x</b>\r\nsecond line"), MessageKind::Error,
                         ButtonOk | ButtonYes | ButtonNo, 0, &owner);
    EXPECT_EQ(seen.title, QStringLiteral("Error"));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    // The button set is a bit mask and carries no order: OK is named first in the call yet stands
    // last on screen.
    EXPECT_EQ(seen.buttons, QStringList({QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("OK")}));
    // A label or path is shown as it stands, never as markup.
    EXPECT_EQ(seen.text, QStringLiteral("<b>C:\\x</b>\nsecond line"));
    EXPECT_EQ(seen.format, Qt::PlainText);

    whenBoxShows(look);
    show(ButtonOk, MessageKind::Information);
    EXPECT_EQ(seen.title, QStringLiteral("Information"));
    EXPECT_EQ(seen.icon, QMessageBox::Information);

    whenBoxShows(look);
    show(ButtonOk, MessageKind::Warning);
    EXPECT_EQ(seen.title, QStringLiteral("Warning"));
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
}

TEST_F(MessageBoxesTest, IsPlacedOverItsOwnerInsideTheWorkAreaBeforeItShows)
{
    // A work area that the centred box would leave at the top: the owner
    // hangs over the work area's upper edge.
    const QRect workArea(0, 150, 800, 450);
    // The work area covers y 150 to 599. The owner moved to y 40 is 300 high, so its middle is
    // near 190, and a centred box taller than about 80 would begin above 150.
    FixedMonitorLayout layout({{QRect(0, 0, 800, 600), workArea}});
    MessageBoxes placed(layout);
    owner.move(200, 40);

    QRect shownAt;
    whenBoxShows([&shownAt](QMessageBox* box) {
        shownAt = box->frameGeometry();
        box->close();
    });
    placed.ShowMessageBox(QStringLiteral("Where am I?"), MessageKind::Information, ButtonOk, 0, &owner);

    // The box's size depends on font and style, so the expected place is worked out from the size
    // it really had.
    const WindowPlace expected = PlaceOverOwner(owner.frameGeometry(), shownAt.size(), workArea);
    EXPECT_EQ(shownAt.topLeft(), QPoint(expected.left, expected.top));
    // Checked against the work area itself too, so the test does not rest on PlaceOverOwner alone.
    EXPECT_EQ(shownAt.top(), workArea.top()) << "moved down into the work area";
}

TEST_F(MessageBoxesTest, WithoutOwnerStandsOverTheDefaultOwner)
{
    QWidget mainWindow;
    mainWindow.setGeometry(300, 200, 400, 300);
    mainWindow.show();
    boxes.setDefaultOwner(&mainWindow);

    QWidget* parent = nullptr;
    QPoint centre;
    whenBoxShows([&](QMessageBox* box) {
        parent = box->parentWidget();
        centre = box->frameGeometry().center();
        box->close();
    });
    boxes.ShowMessageBox(QStringLiteral("Hello"), MessageKind::Information, ButtonOk, 0, nullptr);
    EXPECT_EQ(parent, &mainWindow);
    // QRect::center() rounds down, for instance (300 + 699) / 2 = 499, so halving two sizes can
    // differ by a pixel.
    EXPECT_NEAR(centre.x(), mainWindow.frameGeometry().center().x(), 1);
    EXPECT_NEAR(centre.y(), mainWindow.frameGeometry().center().y(), 1);
}

TEST_F(MessageBoxesTest, WithoutOwnerOrMainWindowIsCentredOnTheScreen)
{
    QPoint centre;
    whenBoxShows([&](QMessageBox* box) {
        centre = box->frameGeometry().center();
        box->close();
    });
    // No default owner was set, and the fixture's visible owner is not passed, so the box must not
    // be drawn to it.
    EXPECT_EQ(boxes.ShowMessageBox(QStringLiteral("Alone"), MessageKind::Error, ButtonOk, 0, nullptr), ResultClosed);
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_NEAR(centre.x(), screenCentre.x(), 2);
    EXPECT_NEAR(centre.y(), screenCentre.y(), 2);
}

TEST_F(MessageBoxesTest, AnOpenBoxGoesWithItsHolderOrItsOwnerAndReportsNothing)
{
    bool answered = false;
    auto held = boxes.OpenMessageBox(QStringLiteral("Gone soon"), MessageKind::Error, ButtonOk, 0, &owner,
                                     [&](int) { answered = true; });
    QPointer<QWidget> box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    held.reset();  // the program closes it: readings flow again
    // The box is hidden at once but deleted later, so it can still be asked here.
    EXPECT_FALSE(box->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());

    auto* doomed = new QWidget;
    doomed->show();
    held = boxes.OpenMessageBox(QStringLiteral("Bye"), MessageKind::Error, ButtonOk, 0, doomed,
                                [&](int) { answered = true; });
    box = QApplication::activeModalWidget();
    delete doomed;  // takes its box along
    // Qt deletes children together with their parent, so no deferred deletion has to be pumped
    // this time.
    EXPECT_TRUE(box.isNull());
    // The holder has outlived its box; letting it go now must do no harm and report nothing.
    held.reset();
    EXPECT_FALSE(answered);
}

TEST_F(MessageBoxesTest, OwnerDestroyedWhileTheBoxShowsReturnsClosed)
{
    auto* doomed = new QWidget;
    doomed->show();
    // Deleting the owner deletes the box while ShowMessageBox is still running its event loop, so
    // the call must notice that and not touch the box afterwards.
    whenBoxShows([doomed](QMessageBox*) { delete doomed; });
    EXPECT_EQ(boxes.ShowMessageBox(QStringLiteral("Bye"), MessageKind::Error, ButtonOk, 0, doomed), ResultClosed);
}

}  // namespace

/*
 * Checks the boxes that ProblemBoxes puts up for sensor, TCP and firmware problems: their text,
 * the window they stand over, when a repeated request is dropped and when a box goes by itself.
 * The tests ask through a small wrapper that turns an owner window into a ProblemConcern, and a
 * callback turns the concern back into a window. TestMessageBoxes stands in for the screen: it
 * records what was shown, and its hooks let a test act or throw while a box is coming up. Order
 * matters throughout: CloseInputErrors ends an outage if InputOpened was called after the last
 * failure, and otherwise it changes nothing.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/reading_state.h"
#include "core/user_locale.h"
#include "session/session_problem.h"
#include "support/test_message_boxes.h"
#include "window/problem_boxes.h"

using namespace co2;
using co2::test::TestMessageBoxes;

namespace {

// The window's boxes asked for as the session asks for them: a problem of
// the option dialog's OK stands over the dialog, any other over the main window.
class ErrorBoxes {
public:
    // The callback captures both windows by reference and m_locale is a reference as well, so the
    // windows and the locale have to outlive this object.
    ErrorBoxes(TestMessageBoxes& boxes, const UserLocale& locale, QWidget& mainWindow, QWidget& dialog)
        : m_locale(locale), m_dialog(&dialog), m_boxes(boxes, [&mainWindow, &dialog](ProblemConcern concern) {
              return concern == ProblemConcern::Options ? &dialog : &mainWindow;
          })
    {}
    void ShowSensorNotFound(QWidget* owner, const QString& extraLine = {})
    {
        // The owner makes a round trip: concernOf reduces it to a concern, and the callback given
        // to m_boxes picks the window from that. The text is built here, at the request, so a
        // language switched between two requests shows in the second box.
        m_boxes.show(SensorNotFoundProblem(extraLine, m_locale, concernOf(owner)));
    }
    void ShowTcpClientOpenError(QWidget* owner, const QString& detailLine = {})
    {
        m_boxes.show(TcpClientOpenErrorProblem(detailLine, m_locale, concernOf(owner)));
    }
    void ShowTcpServerOpenError(QWidget* owner) { m_boxes.show(TcpServerOpenErrorProblem(m_locale, concernOf(owner))); }
    void ShowUnsupportedFirmware(const QString& deviceLabel)
    {
        // No owner is taken, because the problem is built without a concern from the caller; the
        // text tests expect this box over the main window even when the dialog is passed as owner.
        m_boxes.show(UnsupportedFirmwareProblem(deviceLabel, m_locale));
    }
    void InputOpened() { m_boxes.InputOpened(); }
    void CloseInputErrors() { m_boxes.CloseInputErrors(); }
    bool sensorMissing() const { return m_boxes.sensorMissing(); }
    void setSensorMissingHandler(std::function<void()> handler) { m_boxes.setSensorMissingHandler(std::move(handler)); }

private:
    // Compares by address with the dialog. Another widget, or a null pointer, counts as Running
    // and so leads to the main window.
    ProblemConcern concernOf(QWidget* owner) const
    {
        return owner == m_dialog ? ProblemConcern::Options : ProblemConcern::Running;
    }

    const UserLocale& m_locale;
    QWidget* m_dialog;
    // Destroying this member closes a box that is still open, which AnOpenBoxGoesWithItsGuards
    // relies on.
    ProblemBoxes m_boxes;
};

class ErrorBoxesTest : public ::testing::Test {
protected:
    QWidget mainWindow;
    QWidget optionDialog;
    FixedUserLocale locale;
    TestMessageBoxes boxes;
    ReadingState reading;
    // Declared last because it is built from the members above it. Members are destroyed in
    // reverse order, so it also goes first, while the windows, the locale and the recorder it
    // refers to still exist.
    ErrorBoxes errors{boxes, locale, mainWindow, optionDialog};
};

// One guarded box, asked for as the program asks for it.
struct GuardedBox {
    const char* name;
    // One signature for all rows, so that a test can run them without knowing which box it has; a
    // row ignores the arguments its box does not need, as the firmware row does with the owner.
    std::function<void(ErrorBoxes&, ReadingState&, QWidget*)> request;
};
// GoogleTest finds this overload through the argument's namespace and prints the row's name with a
// failure. Without it the parameter would be printed as raw bytes.
void PrintTo(const GuardedBox& c, std::ostream* os)
{
    *os << c.name;
}

// Serves twice: as the parameters of GuardTest and as the inner loop of
// OtherBoxesMayShowMeanwhile, so a new row is also tried against each of the others. The first
// row's name is compared in a test, so renaming it needs a change there too.
const GuardedBox GuardedBoxes[] = {
    {"sensor_not_found", [](ErrorBoxes& e, ReadingState&, QWidget* o) { e.ShowSensorNotFound(o); }},
    {"tcp_client_open_error", [](ErrorBoxes& e, ReadingState&, QWidget* o) { e.ShowTcpClientOpenError(o); }},
    {"tcp_server_open_error", [](ErrorBoxes& e, ReadingState&, QWidget* o) { e.ShowTcpServerOpenError(o); }},
    {"unsupported_firmware",
     [](ErrorBoxes& e, ReadingState&, QWidget*) { e.ShowUnsupportedFirmware(QStringLiteral("label")); }},
};

class GuardTest : public ErrorBoxesTest, public ::testing::WithParamInterface<GuardedBox> {
protected:
    void request() { GetParam().request(errors, reading, &optionDialog); }

    // Runs `meanwhile` while this row's box is up: inside a box that waits,
    // else once the request has returned with the box still open.
    void requestWhile(const std::function<void()>& meanwhile)
    {
        // Tells whether `meanwhile` has run, by whichever of the two ways, so that it runs once
        // and a box that did not come up is reported at the end.
        bool ran = false;
        boxes.whileShowing = [&] {
            // The flag is set before the call, not after it. `meanwhile` may bring up another box,
            // which enters this hook again; it then finds true and returns instead of requesting
            // boxes without end.
            if (!std::exchange(ran, true))
                meanwhile();
        };
        request();
        // Reached with ran still false when the box did not wait: the request has returned and the
        // box is merely open. The openBoxes check keeps `meanwhile` from running when no box is
        // there at all.
        if (!ran && boxes.openBoxes() > 0) {
            ran = true;
            meanwhile();
        }
        // The hook refers to `ran` and `meanwhile`, which end with this call, so it has to be
        // taken out before a later box could call it.
        boxes.whileShowing = nullptr;
        EXPECT_TRUE(ran) << "the box was never up";
    }
};

// The row names become part of the test names, which is why they are written with letters and
// underscores and without spaces or hyphens.
INSTANTIATE_TEST_SUITE_P(Boxes, GuardTest, ::testing::ValuesIn(GuardedBoxes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(GuardTest, SecondRequestWhileShowingIsDroppedAndTheNextOneShows)
{
    // Two requests are made here, one by requestWhile itself and one inside it, and a single box
    // is recorded.
    requestWhile([&] { request(); });  // e.g. a time-out's restart failing again
    EXPECT_EQ(boxes.shown.size(), 1u);

    boxes.answerOpenBoxes();  // a box that did not wait is answered later
    // This box has a second hold besides the guard: once told, it stays away for the rest of the
    // outage even after it is answered. The extra request shows that, and the two calls after it
    // end the outage so that the final request can count as the second box.
    if (std::string(GetParam().name) == "sensor_not_found") {
        request();
        EXPECT_EQ(boxes.shown.size(), 1u) << "told once per outage";
        errors.InputOpened();
        errors.CloseInputErrors();  // readings flowed: a new outage
    }
    request();
    EXPECT_EQ(boxes.shown.size(), 2u) << "the guard is down once the box has gone";
}

TEST_P(GuardTest, GuardIsClearedWhenTheBoxEndsByAnException)
{
    // Both hooks throw because the rows differ: a box that waits for its answer fails in the
    // first, one that is merely opened fails in the second.
    boxes.whileShowing = [] { throw std::runtime_error("failure inside the nested loop"); };
    boxes.whileOpening = [] { throw std::runtime_error("failure while the box is built"); };
    EXPECT_THROW(request(), std::runtime_error);

    boxes.whileShowing = nullptr;
    boxes.whileOpening = nullptr;
    request();
    // The failed box was recorded before it threw, so it is the first of the two. For the sensor
    // row this also shows that a box that failed does not count as told: the second one comes
    // without a new outage.
    EXPECT_EQ(boxes.shown.size(), 2u);
}

TEST_P(GuardTest, OtherBoxesMayShowMeanwhile)
{
    for (const GuardedBox& other : GuardedBoxes) {
        if (std::string(other.name) == GetParam().name)
            continue;
        // The recorder is shared by all passes of the loop. Emptied here, it holds this row's box
        // and the other row's box after the requests, hence 2.
        boxes.shown.clear();
        requestWhile([&] { other.request(errors, reading, &optionDialog); });
        EXPECT_EQ(boxes.shown.size(), 2u) << "under " << other.name;
        // Both boxes have to go before the next pass. One left open would keep its guard up, and
        // this row's own request would then be dropped.
        boxes.answerOpenBoxes();
        errors.InputOpened();
        errors.CloseInputErrors();  // a new outage: "not found" may come again
    }
}

// The boxes of opening the input and output do not wait for their answer:
// the program goes on reopening while nobody is there to answer.
struct OpenedBoxCase {
    const char* name;
    std::function<void(ErrorBoxes&, QWidget*)> request;
    // Expected result once readings arrive from an input opened after the last failure; it tells
    // the test at which point the row's checks end.
    bool closesWhenReadingsFlow;  // an input box; the relay server's is not
};
void PrintTo(const OpenedBoxCase& c, std::ostream* os)
{
    *os << c.name;
}

class OpenedBoxTest : public ErrorBoxesTest, public ::testing::WithParamInterface<OpenedBoxCase> {
protected:
    // Asked for over the main window, as a failed reopening in the running program is, while
    // GuardTest asks over the dialog.
    void request() { GetParam().request(errors, &mainWindow); }
};

INSTANTIATE_TEST_SUITE_P(
    Boxes, OpenedBoxTest,
    ::testing::Values(
        OpenedBoxCase{"sensor_not_found", [](ErrorBoxes& e, QWidget* o) { e.ShowSensorNotFound(o); }, true},
        OpenedBoxCase{"tcp_client_open_error", [](ErrorBoxes& e, QWidget* o) { e.ShowTcpClientOpenError(o); }, true},
        OpenedBoxCase{"tcp_server_open_error", [](ErrorBoxes& e, QWidget* o) { e.ShowTcpServerOpenError(o); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(OpenedBoxTest, StaysGuardedWhileUnansweredAndGoesWhenReadingsFlow)
{
    request();
    request();  // the next failed reopen, the first box still unanswered
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.openBoxes(), 1);

    errors.CloseInputErrors();
    EXPECT_EQ(boxes.openBoxes(), 1) << "a reading from the input the box is about";
    errors.InputOpened();
    // No second box appears, as the first is still open, but the request is not without effect: it
    // makes the failure newer than the opening just before it, so the next CloseInputErrors leaves
    // the box standing.
    request();  // the input failed again since it was opened
    errors.CloseInputErrors();
    EXPECT_EQ(boxes.openBoxes(), 1) << "a reading from before the last failure";
    errors.InputOpened();
    errors.CloseInputErrors();
    // The server's box has been through the same calls as the input boxes and is still open;
    // readings coming in say nothing about the output.
    if (!GetParam().closesWhenReadingsFlow) {
        EXPECT_EQ(boxes.openBoxes(), 1);
        return;
    }
    EXPECT_EQ(boxes.openBoxes(), 0);
    // Tells a box taken down by the program from one the user answered; both leave openBoxes at 0.
    EXPECT_TRUE(boxes.opened[0]->closedByProgram);
    request();  // lost again later: the user is told again
    EXPECT_EQ(boxes.shown.size(), 2u);
}

TEST_P(OpenedBoxTest, AnOpenBoxGoesWithItsGuards)
{
    {
        // A second set of guards on the same recorder, in a scope of its own, so that it ends
        // while its box is open and the recorder lives on to be asked.
        ErrorBoxes shortLived(boxes, locale, mainWindow, optionDialog);
        GetParam().request(shortLived, &mainWindow);
        EXPECT_EQ(boxes.openBoxes(), 1);
    }
    EXPECT_EQ(boxes.openBoxes(), 0);
    // There is nothing left to answer. If the destructor had left the box open, its answer would
    // call into the destroyed object here.
    boxes.answerOpenBoxes();  // an answer now would reach guards that are gone
    EXPECT_TRUE(boxes.opened[0]->closedByProgram);
}

// What each box says, in which language, and that it belongs to the window
// it is asked for.
struct TextCase {
    const char* name;
    bool japanese;
    std::function<void(ErrorBoxes&, ReadingState&, QWidget* owner)> request;
    // UTF-8 bytes, decoded in the test, with \r\n between the lines as the box receives them.
    const char* text;
};
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

class ErrorBoxTextTest : public ErrorBoxesTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(ErrorBoxTextTest, ShowsTheTextOfTheCurrentLanguage)
{
    const TextCase& c = GetParam();
    // Set before the request. The wrapper holds a reference to this locale, so the change reaches
    // it without building it again.
    locale.values().japanese = c.japanese;
    c.request(errors, reading, &optionDialog);
    // An ASSERT, because the lines after it read shown[0], which does not exist if nothing was
    // recorded.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, QString::fromUtf8(c.text));
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Error);
    EXPECT_EQ(boxes.shown[0].buttons, unsigned(ButtonOk));
    // The firmware is no work of the dialog's: its box stands over the main window.
    const bool firmwareRow = std::string(c.name).starts_with("firmware");
    // The row is recognised by the start of its name, so a new firmware row has to begin with
    // "firmware" to be expected over the main window.
    EXPECT_EQ(boxes.shown[0].owner, firmwareRow ? &mainWindow : &optionDialog);
}

// Shared by the English and the Japanese row, so that the two differ in nothing but the language.
const auto sensorNotFound = [](ErrorBoxes& e, ReadingState&, QWidget* o) { e.ShowSensorNotFound(o); };
const auto firmware = [](ErrorBoxes& e, ReadingState&, QWidget*) {
    e.ShowUnsupportedFirmware(QStringLiteral("Maker : Sensor Ver1.2"));
};

// The rows with and without a reason belong together: a reason gets a line of its own after the
// headline, and an empty one adds no blank line. The firmware label is treated differently, as its
// last row shows: left empty, its line stays, and the text begins with the line breaks.
INSTANTIATE_TEST_SUITE_P(
    Texts, ErrorBoxTextTest,
    ::testing::Values(
        TextCase{"sensor_not_found_en", false, sensorNotFound,
                 "CO2 sensor not found\r\nPlug the sensor in and install the udev rule (see the manual); to try "
                 "the program without a sensor, start co2monitor --simulate."},
        TextCase{
            "sensor_not_found_ja", true, sensorNotFound,
            "CO2センサーが見つかりません\r\nセンサーを接続し、udevルールをインストールしてください（マニュアル参照）。"
            "センサーなしで試すには co2monitor --simulate で起動します。"},
        TextCase{"sensor_not_found_with_reason", false,
                 [](ErrorBoxes& e, ReadingState&, QWidget* o) {
                     // Expected between the headline and the advice, not at the end.
                     e.ShowSensorNotFound(o, QStringLiteral("Permission denied"));
                 },
                 "CO2 sensor not found\r\nPermission denied\r\nPlug the sensor in and install the udev rule (see "
                 "the manual); to try the program without a sensor, start co2monitor --simulate."},
        TextCase{"tcp_client_en", false, [](ErrorBoxes& e, ReadingState&, QWidget* o) { e.ShowTcpClientOpenError(o); },
                 "TCP client open error"},
        TextCase{"tcp_client_with_reason_en", false,
                 [](ErrorBoxes& e, ReadingState&, QWidget* o) {
                     e.ShowTcpClientOpenError(o, QStringLiteral("relay : 5560 \u2013 connection refused"));
                 },
                 "TCP client open error\r\nrelay : 5560 \u2013 connection refused"},
        TextCase{"tcp_client_with_reason_ja", true,
                 [](ErrorBoxes& e, ReadingState&, QWidget* o) {
                     e.ShowTcpClientOpenError(o, QString::fromUtf8("relay : 5560 \u2013 接続を拒否されました"));
                 },
                 "TCPクライアント・オープンエラー\r\nrelay : 5560 \u2013 接続を拒否されました"},
        TextCase{"tcp_server_ja", true, [](ErrorBoxes& e, ReadingState&, QWidget* o) { e.ShowTcpServerOpenError(o); },
                 "TCPサーバー・オープンエラー"},
        TextCase{"firmware_en", false, firmware, "Maker : Sensor Ver1.2\r\n\r\nUnsupported firmware version"},
        TextCase{"firmware_ja", true, firmware,
                 "Maker : Sensor Ver1.2\r\n\r\nサポート外のファームウェアバージョンです"},
        TextCase{"firmware_without_label", false,
                 [](ErrorBoxes& e, ReadingState&, QWidget*) { e.ShowUnsupportedFirmware({}); },
                 "\r\n\r\nUnsupported firmware version"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ErrorBoxesTest, SensorNotFoundOnceClosedStaysAwayUntilReadingsFlowed)
{
    EXPECT_FALSE(errors.sensorMissing());
    errors.ShowSensorNotFound(&mainWindow);
    EXPECT_TRUE(errors.sensorMissing());
    boxes.answerOpenBoxes();
    errors.ShowSensorNotFound(&mainWindow);
    // A different reason does not make it a new problem: the box is held back by outage, not by
    // text.
    errors.ShowSensorNotFound(&mainWindow, QStringLiteral("Permission denied"));
    EXPECT_EQ(boxes.shown.size(), 1u) << "the user has been told in this outage";
    EXPECT_TRUE(errors.sensorMissing());
    errors.ShowTcpClientOpenError(&mainWindow);
    EXPECT_EQ(boxes.shown.size(), 2u) << "other boxes are not held back";

    errors.CloseInputErrors();
    EXPECT_TRUE(errors.sensorMissing()) << "no input has been opened since";
    // The same CloseInputErrors that had no effect two lines earlier now ends the outage, because
    // an input has been opened in between.
    errors.InputOpened();
    errors.CloseInputErrors();
    EXPECT_FALSE(errors.sensorMissing());
    errors.ShowSensorNotFound(&mainWindow);
    EXPECT_EQ(boxes.shown.size(), 3u) << "a new outage";
}

TEST_F(ErrorBoxesTest, LanguageIsAskedAtEveryBox)
{
    errors.ShowSensorNotFound(&mainWindow);
    boxes.answerOpenBoxes();
    errors.InputOpened();
    errors.CloseInputErrors();  // readings flowed: the next outage has its box
    // Changed on the live locale after the first box was recorded; the first text must stay
    // English and the second be Japanese.
    locale.values().japanese = true;
    errors.ShowSensorNotFound(&mainWindow);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_TRUE(boxes.shown[0].text.startsWith(QStringLiteral("CO2 sensor not found\r\n")));
    EXPECT_TRUE(boxes.shown[1].text.startsWith(QString::fromUtf8("CO2センサーが見つかりません\r\n")));
}

// What shows that no sensor is found is told of each change, so that it is
// drawn at once.
TEST_F(ErrorBoxesTest, SensorMissingTellsEachChange)
{
    std::vector<bool> changes;
    // The handler reads the state back instead of being given it, so the state has to be changed
    // before the handler is called; called too early, it would record the old value.
    errors.setSensorMissingHandler([&] { changes.push_back(errors.sensorMissing()); });
    errors.ShowSensorNotFound(&mainWindow);
    errors.ShowSensorNotFound(&mainWindow);  // the same outage
    errors.InputOpened();
    errors.CloseInputErrors();
    errors.CloseInputErrors();
    // Five calls but two entries: the first request records true and the first CloseInputErrors
    // records false. The repeated request and the repeated close change nothing and so call
    // nothing.
    EXPECT_EQ(changes, std::vector<bool>({true, false}));
}

}  // namespace

namespace {

// The box of a changed sensor count: one at a time; "not connected" goes
// when readings flow from a sensor opened since, a changed count stays.
struct CountCase {
    const char* name;
    bool gone;
    // Handed to InputOpened: true for a sensor at this computer, false when the input opened is
    // the relay.
    bool localSensorOpened;
    bool closesWhenReadingsFlow;
};
void PrintTo(const CountCase& c, std::ostream* os)
{
    *os << c.name;
}

class SensorCountBoxTest : public ::testing::TestWithParam<CountCase> {
protected:
    SessionProblem counted() const
    {
        // Filled in by hand, with the concern left at its default; the callback below returns the
        // main window for any concern.
        SessionProblem problem;
        problem.kind = ProblemKind::SensorCountChanged;
        problem.message = GetParam().gone ? SensorNotConnectedMessage(locale) : SensorCountChangedMessage(1, 2, locale);
        // Set along with the message, since the message is mere text; the rows with this flag are
        // the ones whose box may close by itself.
        problem.sensorGone = GetParam().gone;
        return problem;
    }

    QWidget mainWindow;
    FixedUserLocale locale;
    TestMessageBoxes boxes;
    ProblemBoxes problems{boxes, [this](ProblemConcern) { return &mainWindow; }};
};

TEST_P(SensorCountBoxTest, OneAtATimeAndNotConnectedGoesWithTheReadingsOfASensorOpenedSince)
{
    const CountCase& c = GetParam();
    problems.show(counted());
    problems.show(counted());  // another change while it stands
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].owner, &mainWindow);
    // No input has been opened since the problem, so this must leave the box open in all three
    // rows.
    problems.CloseInputErrors();
    EXPECT_EQ(boxes.openBoxes(), 1) << "a reading of the sensor that went";
    problems.InputOpened(c.localSensorOpened);
    problems.CloseInputErrors();
    EXPECT_EQ(boxes.openBoxes(), c.closesWhenReadingsFlow ? 0 : 1);
    // Closes the box in the rows where it stayed; where the readings already closed it there is
    // nothing to answer. Either way the guard is down for the last request.
    boxes.answerOpenBoxes();
    problems.show(counted());
    EXPECT_EQ(boxes.shown.size(), 2u) << "the guard is down once the box has gone";
}

// The box closes when both conditions hold, a sensor gone and a local sensor opened since. The
// second row fails the one, the third row the other.
INSTANTIATE_TEST_SUITE_P(Table, SensorCountBoxTest,
                         ::testing::Values(CountCase{"not_connected_then_a_sensor_reads", true, true, true},
                                           CountCase{"not_connected_then_the_relay_reads", true, false, false},
                                           CountCase{"changed_count_stays", false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

/*
 * Checks the error boxes for re-entry, ownership and wording, with a message box double in place
 * of real ones. The double's hook runs code while a box is up, as a nested event loop would, and
 * its list of shown boxes tells whether a request got through. One parameterized suite puts the
 * same guard tests to each guarded box, another compares text, language and owner case by case.
 * Plain fixture tests cover the firmware flag and a language change between boxes.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <functional>
#include <stdexcept>

#include "app/error_boxes.h"
#include "app/work_area.h"
#include "core/reading_state.h"
#include "core/user_locale.h"
#include "support/test_message_boxes.h"

using namespace co2;
using co2::test::TestMessageBoxes;

namespace {

class ErrorBoxesTest : public ::testing::Test {
protected:
    // The main window is registered globally, so the destructor takes it back before the member
    // widget is destroyed; later tests would otherwise find a dangling pointer.
    ErrorBoxesTest() { SetMainWindow(&mainWindow); }
    ~ErrorBoxesTest() override { SetMainWindow(nullptr); }

    QWidget mainWindow;
    QWidget optionDialog;
    FixedUserLocale locale;
    TestMessageBoxes boxes;
    ReadingState reading;
    // Declared last because it is built from boxes and locale, and members are initialized in
    // declaration order.
    ErrorBoxes errors{boxes, locale};
};

// One guarded box, asked for as the program asks for it.
struct GuardedBox {
    const char* name;
    // One signature for all boxes, so the tests can loop over them; a request ignores the
    // arguments its box has no use for.
    std::function<void(ErrorBoxes&, ReadingState&, QWidget*)> request;
};
// googletest finds this by the argument's type and prints the name instead of the object's raw
// bytes.
void PrintTo(const GuardedBox& c, std::ostream* os) { *os << c.name; }

const GuardedBox GuardedBoxes[] = {
    {"sensor_not_found", [](ErrorBoxes& e, ReadingState&, QWidget* o) { e.ShowSensorNotFound(o); }},
    {"tcp_client_open_error",
     [](ErrorBoxes& e, ReadingState&, QWidget* o) { e.ShowTcpClientOpenError(o); }},
    {"tcp_server_open_error",
     [](ErrorBoxes& e, ReadingState&, QWidget* o) { e.ShowTcpServerOpenError(o); }},
    {"unsupported_firmware",
     [](ErrorBoxes& e, ReadingState& r, QWidget*) {
         // Raised for each request because showing the box lowers it again.
         r.FirmwareAlarm = true;
         e.ShowUnsupportedFirmware(r, QStringLiteral("label"));
     }},
};

class GuardTest : public ErrorBoxesTest, public ::testing::WithParamInterface<GuardedBox> {
protected:
    void request() { GetParam().request(errors, reading, &optionDialog); }
};

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Boxes, GuardTest, ::testing::ValuesIn(GuardedBoxes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(GuardTest, SecondRequestWhileShowingIsDroppedAndTheNextOneShows)
{
    int nested = 0;
    boxes.whileShowing = [&] {
        // Only the first box asks again. Without the counter a broken guard would recurse without
        // end, and the later request would nest as well.
        if (nested++ == 0)
            request();  // e.g. a time-out's restart failing again
    };
    request();
    EXPECT_EQ(boxes.shown.size(), 1u);

    request();
    EXPECT_EQ(boxes.shown.size(), 2u) << "the guard is down once the box has gone";
}

TEST_P(GuardTest, GuardIsClearedWhenTheBoxEndsByAnException)
{
    // The exception leaves through the box call, so the guard has to come down during unwinding,
    // not in a statement after the call.
    boxes.whileShowing = [] { throw std::runtime_error("failure inside the nested loop"); };
    EXPECT_THROW(request(), std::runtime_error);

    boxes.whileShowing = nullptr;
    request();
    // The box that threw counts as shown, so one more makes 2.
    EXPECT_EQ(boxes.shown.size(), 2u);
}

// Guards are separate per box: with four boxes, each run tries the other three inside its own.
TEST_P(GuardTest, OtherBoxesMayShowMeanwhile)
{
    for (const GuardedBox& other : GuardedBoxes) {
        if (std::string(other.name) == GetParam().name)
            continue;
        // The fixture lives through the whole loop, so the count restarts for each pair.
        boxes.shown.clear();
        // The inner box runs this hook too; `once` is already false by then, which ends the
        // nesting at two boxes.
        boxes.whileShowing = [&, once = true]() mutable {
            if (std::exchange(once, false))
                other.request(errors, reading, &optionDialog);
        };
        request();
        EXPECT_EQ(boxes.shown.size(), 2u) << "under " << other.name;
    }
}

TEST_F(ErrorBoxesTest, FirmwareAlarmIsClearedEvenWhileItsBoxShows)
{
    boxes.whileShowing = [&] {
        reading.FirmwareAlarm = true;  // the frame processor raises it again
        errors.ShowUnsupportedFirmware(reading, QStringLiteral("label"));
        // Checked while the outer box is still up: the inner request is dropped as a box, yet must
        // lower the flag raised just before it.
        EXPECT_FALSE(reading.FirmwareAlarm);
    };
    reading.FirmwareAlarm = true;
    errors.ShowUnsupportedFirmware(reading, QStringLiteral("label"));
    EXPECT_FALSE(reading.FirmwareAlarm);
    EXPECT_EQ(boxes.shown.size(), 1u);
}

// What each box says, in which language, and to which window it belongs.
struct TextCase {
    const char* name;
    bool japanese;
    std::function<void(ErrorBoxes&, ReadingState&, QWidget* owner)> request;
    const char* text;
    // Tells the firmware box, whose call takes no owner, from those that belong to the widget
    // passed in.
    bool ownedByMainWindow;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class ErrorBoxTextTest : public ErrorBoxesTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(ErrorBoxTextTest, ShowsTheTextOfTheCurrentLanguage)
{
    const TextCase& c = GetParam();
    locale.values().japanese = c.japanese;
    c.request(errors, reading, &optionDialog);
    // Stops the test here if no box was shown, since the lines below index the first entry.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, QString::fromUtf8(c.text));
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Error);
    EXPECT_EQ(boxes.shown[0].buttons, unsigned(ButtonOk));
    EXPECT_EQ(boxes.shown[0].owner, c.ownedByMainWindow ? &mainWindow : &optionDialog);
}

const auto sensorNotFound = [](ErrorBoxes& e, ReadingState&, QWidget* o) { e.ShowSensorNotFound(o); };
// Leaves the alarm flag alone; the box is expected to show without it.
const auto firmware = [](ErrorBoxes& e, ReadingState& r, QWidget*) {
    e.ShowUnsupportedFirmware(r, QStringLiteral("Maker : Sensor Ver1.2"));
};

// A reason follows the message on the next line, while a firmware label comes first with a blank
// line after it. An empty label keeps both line breaks.
INSTANTIATE_TEST_SUITE_P(
    Texts, ErrorBoxTextTest,
    ::testing::Values(
        TextCase{"sensor_not_found_en", false, sensorNotFound, "CO2 sensor not found", false},
        TextCase{"sensor_not_found_ja", true, sensorNotFound, "CO2センサーが見つかりません", false},
        TextCase{"sensor_not_found_with_reason", false,
                 [](ErrorBoxes& e, ReadingState&, QWidget* o) {
                     e.ShowSensorNotFound(o, QStringLiteral("Permission denied"));
                 },
                 "CO2 sensor not found\r\nPermission denied", false},
        TextCase{"tcp_client_en", false,
                 [](ErrorBoxes& e, ReadingState&, QWidget* o) { e.ShowTcpClientOpenError(o); },
                 "TCP client open error", false},
        TextCase{"tcp_server_ja", true,
                 [](ErrorBoxes& e, ReadingState&, QWidget* o) { e.ShowTcpServerOpenError(o); },
                 "TCPサーバー・オープンエラー", false},
        TextCase{"firmware_en", false, firmware,
                 "Maker : Sensor Ver1.2\r\n\r\nUnsupported firmware version", true},
        TextCase{"firmware_ja", true, firmware,
                 "Maker : Sensor Ver1.2\r\n\r\nサポート外のファームウェアバージョンです", true},
        TextCase{"firmware_without_label", false,
                 [](ErrorBoxes& e, ReadingState& r, QWidget*) { e.ShowUnsupportedFirmware(r, {}); },
                 "\r\n\r\nUnsupported firmware version", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Uses one ErrorBoxes object across the switch, so a text or language remembered from the first
// box would fail the second check.
TEST_F(ErrorBoxesTest, LanguageIsAskedAtEveryBox)
{
    errors.ShowSensorNotFound(&mainWindow);
    locale.values().japanese = true;
    errors.ShowSensorNotFound(&mainWindow);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("CO2 sensor not found"));
    EXPECT_EQ(boxes.shown[1].text, QString::fromUtf8("CO2センサーが見つかりません"));
}

}  // namespace

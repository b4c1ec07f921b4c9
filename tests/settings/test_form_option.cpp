#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/tcp_port.h"
#include "core/user_locale.h"
#include "settings/form_option.h"
#include "settings/labeled_edit.h"
#include "settings/option_dialog_ports.h"
#include "settings/profile_file.h"
#include "settings/settings_file.h"
#include "settings/settings_model.h"

using namespace co2;

namespace {

// Records what the dialog drives, in order, and answers as told. OK's
// opening is the program's: here it answers at once, with a port field's
// text that is no port number as the program's opening would find it.
class RecordingPorts final : public OptionDialogPorts {
public:
    void BlankWarningLamp() override { calls << "BlankWarningLamp"; }
    void BlankTime() override { calls << "BlankTime"; }
    void BlankTemperature() override { calls << "BlankTemperature"; }
    void ResetLog() override { calls << "ResetLog"; }
    void ClearTemperatureText() override { calls << "ClearTemperatureText"; }
    void ApplyOptions(const Settings& chosen, std::function<void(const OptionsOutcome&)> done) override
    {
        calls << "ApplyOptions";
        applied = chosen;
        OptionsOutcome outcome;
        outcome.accepted = accepts;
        // The program's box of what failed stands over the dialog.
        if (!accepts && !failureBox.isEmpty())
            box(failureBox, failureOwner);
        if (deferred) {
            pending = [done = std::move(done), outcome] { done(outcome); };
            return;
        }
        if (!chosen.InputPort.USBenable && !TcpPortFromText(chosen.InputPort.TCPport))
            outcome.notAPort = chosen.InputPort.TCPport;
        else if (chosen.OutputPort.TCPenable && !TcpPortFromText(chosen.OutputPort.TCPport))
            outcome.notAPort = chosen.OutputPort.TCPport;
        done(outcome);
    }
    void ScanSensors() override
    {
        calls << "ScanSensors";
        sensorOpen = false;
    }
    void OpenSensor(int n) override
    {
        calls << QStringLiteral("OpenSensor %1").arg(n);
        sensorOpen = sensorsThere;
    }
    bool SensorOpen() const override { return sensorOpen; }
    void ShowError(QWidget* owner, const QString& text) override { box(text, owner); }
    QRect MainWindowFrame() const override { return QRect(100, 100, 825, 361); }
    QRect MainWindowWorkArea() const override { return QRect(0, 0, 1920, 1040); }
    QString SettingsFile() const override { return file; }

    void box(const QString& text, QWidget* owner)
    {
        boxes << text;
        owners << owner;
        if (onBox)
            onBox(text, owner);
    }

    std::function<void(const QString&, QWidget*)> onBox;  // e.g. shows a real box

    QStringList calls;
    QStringList boxes;
    QList<QWidget*> owners;
    QString file;
    Settings applied;
    bool sensorOpen = true;
    bool sensorsThere = true;
    bool accepts = true;
    bool deferred = false;          // the opening answers when the test says
    std::function<void()> pending;  // its answer, meanwhile
    QString failureBox;
    QWidget* failureOwner = nullptr;
};

// The dialog over a record loaded from a settings file in a temporary
// folder, shown and activated as the user would find it.
class FormOptionTest : public ::testing::Test {
protected:
    void SetUp() override { ports.file = dir.filePath("co2monitor.ini"); }

    void open(const QByteArray& settingsText = {})
    {
        if (!settingsText.isEmpty()) {
            QFile file(ports.file);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(settingsText);
        }
        model.update([&](Settings& s) { LoadSettings(s, ports.file, locale); });
        dialog.setPorts(&ports);
        dialog.show();
        dialog.FormActivate();
        ports.calls.clear();
    }

    // Replaces a field's text the way a user does: select all, type.
    static void type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    // The dialog active with two sensors listed and sensor 2 chosen, the
    // list rebuilt the way a scan rebuilds it (the typed number kept), and
    // values typed over sensor 2's stored correction.
    void openFocused()
    {
        open("[InputPort]\r\nUSBnum=2\r\n[LinearCorrection]\r\nSensor1=1.02,3\r\nSensor2=1.05,10\r\n");
        dialog.ComboBoxUSBnum->clear();
        dialog.ComboBoxUSBnum->addItems({"1", "2"});
        dialog.ComboBoxUSBnum->setEditText(s().InputPort.USBnum);
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        type(dialog.LabeledEditCorA, "1.08");
        type(dialog.LabeledEditCorB, "0.0");
        ports.calls.clear();
        beforeTexts = fieldTexts();
    }

    bool focus(QWidget* widget, Qt::FocusReason reason = Qt::TabFocusReason)
    {
        widget->setFocus(reason);
        return QTest::qWaitFor([&] { return QApplication::focusWidget() == widget; }, 2000);
    }

    QStringList fieldTexts() const
    {
        QStringList texts;
        for (const QLineEdit* edit : dialog.findChildren<QLineEdit*>())
            texts << edit->objectName() + "=" + edit->text();
        return texts;
    }

    QString stored(const QString& key) const
    {
        const std::optional<ProfileFile> file = ProfileFile::read(ports.file);
        return file ? file->value(QStringLiteral("LinearCorrection"), key, QString()) : QString();
    }

    const Settings& s() const { return model.settings(); }

    QTemporaryDir dir;
    FixedUserLocale locale;
    SettingsModel model;
    RecordingPorts ports;
    TFormOption dialog{model, locale};
    QStringList beforeTexts;
};

// What OK makes of what was typed into the level and correction fields
// (USB input): levels non-negative and in order, corrections within bounds,
// texts that are no number replaced by their fallbacks.
struct NormalisationCase {
    const char* name;
    const char* alm1;
    const char* alm2;
    const char* corA;
    const char* corB;
    const char* shownAlm1;
    const char* shownAlm2;
    const char* shownCorA;
    const char* shownCorB;
    float correctionA;
    float correctionB;
};
void PrintTo(const NormalisationCase& c, std::ostream* os)
{
    *os << c.name;
}

class OkNormalisationTest : public FormOptionTest, public ::testing::WithParamInterface<NormalisationCase> {};

TEST_P(OkNormalisationTest, FieldsAndValuesInEffect)
{
    const NormalisationCase& c = GetParam();
    open();
    type(dialog.LabeledEdit1, QString::fromUtf8(c.alm1));
    type(dialog.LabeledEdit2, QString::fromUtf8(c.alm2));
    type(dialog.LabeledEditCorA, QString::fromUtf8(c.corA));
    type(dialog.LabeledEditCorB, QString::fromUtf8(c.corB));
    QTest::mouseClick(dialog.ButtonOK, Qt::LeftButton);

    EXPECT_EQ(dialog.LabeledEdit1->text(), c.shownAlm1);
    EXPECT_EQ(dialog.LabeledEdit2->text(), c.shownAlm2);
    EXPECT_EQ(s().InEffect.Levels,
              (WarningLevels{QString::fromUtf8(c.shownAlm1).toInt(), QString::fromUtf8(c.shownAlm2).toInt()}));
    EXPECT_EQ(dialog.LabeledEditCorA->text(), c.shownCorA);
    EXPECT_EQ(dialog.LabeledEditCorB->text(), c.shownCorB);
    EXPECT_FLOAT_EQ(s().CorrectionA, c.correctionA);
    EXPECT_FLOAT_EQ(s().CorrectionB, c.correctionB);
    EXPECT_EQ(dialog.ComboBoxUSBnum->currentText(), "1");  // keeps its text
    EXPECT_FALSE(dialog.isVisible());
    // The corrected texts are what is stored for the sensor.
    EXPECT_EQ(stored("Sensor1"), QStringLiteral("%1,%2").arg(QString::fromUtf8(c.shownCorA).trimmed(),
                                                             QString::fromUtf8(c.shownCorB).trimmed()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, OkNormalisationTest,
    ::testing::Values(
        NormalisationCase{"levels_swapped", "1500", "800", "1.0000", "0.0", "800", "1500", "1.0000", "0.0", 1.0f, 0.0f},
        NormalisationCase{"negative_level_made_positive", "-800", "1200", "1.0000", "0.0", "800", "1200", "1.0000",
                          "0.0", 1.0f, 0.0f},
        NormalisationCase{"letters_give_the_fallbacks", "abc", "abc", "1.0000", "0.0", "1000", "1500", "1.0000", "0.0",
                          1.0f, 0.0f},
        NormalisationCase{"empty_fields", "", "", "", "", "1000", "1500", "1.0", "0.0", 1.0f, 0.0f},
        NormalisationCase{"blanks_inside_a_number", " 9 00 ", "1 200", " 1.05 ", " 10 ", "900", "1200", " 1.05 ",
                          " 10 ", 1.05f, 10.0f},
        // Beyond 32 bits is no integer; the most negative one has no positive twin.
        NormalisationCase{"huge_numbers", "99999999999", "-2147483648", "1e300", "-1e300", "1000", "2147483647", "1.1",
                          "-150.0", 1.1f, -150.0f},
        NormalisationCase{"a_above_its_bound", "800", "1200", "1.25", "0.0", "800", "1200", "1.1", "0.0", 1.1f, 0.0f},
        // A single-precision 1.1 lies above the double bound: shown as the bound.
        NormalisationCase{"a_at_its_bound", "800", "1200", "1.10", "0.0", "800", "1200", "1.1", "0.0", 1.1f, 0.0f},
        NormalisationCase{"a_below_its_bound", "800", "1200", "0.5", "0.0", "800", "1200", "0.9", "0.0", 0.9f, 0.0f},
        NormalisationCase{"b_below_its_bound", "800", "1200", "1.0000", "-200", "800", "1200", "1.0000", "-150.0", 1.0f,
                          -150.0f},
        NormalisationCase{"b_above_its_bound", "800", "1200", "1.0000", "151", "800", "1200", "1.0000", "150.0", 1.0f,
                          150.0f},
        NormalisationCase{"b_no_number", "800", "1200", "1.0000", "x", "800", "1200", "1.0000", "0.0", 1.0f, 0.0f},
        // A decimal comma is no number where the point is the separator.
        NormalisationCase{"decimal_comma_in_a_point_locale", "800", "1200", "1,05", "2,5", "800", "1200", "1.0", "0.0",
                          1.0f, 0.0f},
        // Not a number never reaches the readings.
        NormalisationCase{"not_a_number", "800", "1200", "nan", "nan", "800", "1200", "1.0", "0.0", 1.0f, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormOptionTest, EditsReachTheRecordAtOnceAndTheRecordReachesTheControls)
{
    open();
    dialog.CheckBoxTime->click();
    EXPECT_FALSE(s().Option.DispTime);  // the renderer reads it before OK
    type(dialog.LabeledEditTCPhost, "relay.example");
    EXPECT_EQ(s().InputPort.TCPhost, "relay.example");

    model.update([](Settings& s) {
        s.Option.ALM1 = "950";
        s.InputPort.USBenable = false;
        s.AlartColor.Level1 = 0x0000FF00;
    });
    EXPECT_EQ(dialog.LabeledEdit1->text(), "950");
    EXPECT_TRUE(dialog.RadioButtonTCPin->isChecked());
    EXPECT_FALSE(dialog.RadioButtonUSBin->isChecked());
    EXPECT_EQ(dialog.PanelColor1->palette().color(QPalette::Window), QColor(0, 255, 0));
}

TEST_F(FormOptionTest, SwitchingUsbToTcpClosesTheSensorAndConnectsWithoutCorrection)
{
    open("[InputPort]\r\nUSBenable=1\r\nUSBnum=1\r\nTCPhost=127.0.0.1\r\nTCPport=5561\r\n"
         "[LinearCorrection]\r\nSensor1=1.05,10\r\n");
    ASSERT_FLOAT_EQ(s().CorrectionA, 1.05f);
    dialog.RadioButtonTCPin->click();
    QTest::mouseClick(dialog.ButtonOK, Qt::LeftButton);

    // The program opens the TCP input (the session's tests follow that).
    EXPECT_EQ(ports.calls, QStringList({"ApplyOptions"}));
    EXPECT_FALSE(ports.applied.InputPort.USBenable);
    EXPECT_FLOAT_EQ(ports.applied.CorrectionA, 1.0f);
    EXPECT_FLOAT_EQ(s().CorrectionA, 1.0f);
    EXPECT_FLOAT_EQ(s().CorrectionB, 0.0f);
    EXPECT_EQ(dialog.LabeledEditCorA->text(), "1.05");
    EXPECT_EQ(dialog.LabeledEditCorB->text(), "10");
    EXPECT_EQ(stored("Sensor1"), "1.05,10");
    EXPECT_TRUE(dialog.OptionAccepted());
    EXPECT_FALSE(dialog.isVisible());
}

// A port field that is no integer stops OK with the conversion message; the
// dialog stays open and nothing after it is opened.
struct PortCase {
    const char* name;
    QByteArray settings;
    QLineEdit* (*field)(TFormOption&);
    const char* text;
};
void PrintTo(const PortCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadPortTest : public FormOptionTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(BadPortTest, StopsOkAndLeavesTheDialogOpen)
{
    const PortCase& c = GetParam();
    open(c.settings);
    type(c.field(dialog), QString::fromUtf8(c.text));
    QTest::mouseClick(dialog.ButtonOK, Qt::LeftButton);
    ASSERT_EQ(ports.boxes.size(), 1);
    EXPECT_EQ(ports.boxes[0], QStringLiteral("'%1' is not a valid integer value").arg(QString::fromUtf8(c.text)));
    EXPECT_EQ(ports.owners[0], &dialog);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(stored("Sensor1").isEmpty());  // OK ended before storing the correction
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadPortTest,
    ::testing::Values(
        PortCase{"input_port_letters", "[InputPort]\r\nUSBenable=0\r\nTCPhost=h\r\n",
                 [](TFormOption& d) -> QLineEdit* { return d.LabeledEditTCPhostPort; }, "55x"},
        PortCase{"input_port_empty", "[InputPort]\r\nUSBenable=0\r\nTCPhost=h\r\n",
                 [](TFormOption& d) -> QLineEdit* { return d.LabeledEditTCPhostPort; }, ""},
        PortCase{"output_port_decimal", "[InputPort]\r\nUSBenable=0\r\n[OutputPort]\r\nTCPenable=1\r\n",
                 [](TFormOption& d) -> QLineEdit* { return d.LabeledEditTCPoutP; }, "5560.5"},
        PortCase{"output_port_beyond_32_bits", "[InputPort]\r\nUSBenable=0\r\n[OutputPort]\r\nTCPenable=1\r\n",
                 [](TFormOption& d) -> QLineEdit* { return d.LabeledEditTCPoutP; }, "99999999999"},
        // What the opening refuses in the settings file, the
        // dialog refuses too: the next start would.
        PortCase{"output_port_hexadecimal", "[InputPort]\r\nUSBenable=0\r\n[OutputPort]\r\nTCPenable=1\r\n",
                 [](TFormOption& d) -> QLineEdit* { return d.LabeledEditTCPoutP; }, "0x59D8"},
        PortCase{"output_port_with_sign", "[InputPort]\r\nUSBenable=0\r\n[OutputPort]\r\nTCPenable=1\r\n",
                 [](TFormOption& d) -> QLineEdit* { return d.LabeledEditTCPoutP; }, "+5560"},
        PortCase{"output_port_many_leading_zeros", "[InputPort]\r\nUSBenable=0\r\n[OutputPort]\r\nTCPenable=1\r\n",
                 [](TFormOption& d) -> QLineEdit* { return d.LabeledEditTCPoutP; }, "0005560"},
        PortCase{"output_port_past_the_range", "[InputPort]\r\nUSBenable=0\r\n[OutputPort]\r\nTCPenable=1\r\n",
                 [](TFormOption& d) -> QLineEdit* { return d.LabeledEditTCPoutP; }, "65536"},
        PortCase{"output_port_negative", "[InputPort]\r\nUSBenable=0\r\n[OutputPort]\r\nTCPenable=1\r\n",
                 [](TFormOption& d) -> QLineEdit* { return d.LabeledEditTCPoutP; }, "-1"},
        PortCase{"input_port_hexadecimal", "[InputPort]\r\nUSBenable=0\r\nTCPhost=h\r\n",
                 [](TFormOption& d) -> QLineEdit* { return d.LabeledEditTCPhostPort; }, "0x15B8"},
        PortCase{"input_port_with_sign", "[InputPort]\r\nUSBenable=0\r\nTCPhost=h\r\n",
                 [](TFormOption& d) -> QLineEdit* { return d.LabeledEditTCPhostPort; }, "+5560"},
        PortCase{"input_port_comment_after_it", "[InputPort]\r\nUSBenable=0\r\nTCPhost=h\r\n",
                 [](TFormOption& d) -> QLineEdit* { return d.LabeledEditTCPhostPort; }, "5560 ; relay"},
        PortCase{"input_port_past_the_range", "[InputPort]\r\nUSBenable=0\r\nTCPhost=h\r\n",
                 [](TFormOption& d) -> QLineEdit* { return d.LabeledEditTCPhostPort; }, "70000"}),
    [](const auto& info) { return std::string(info.param.name); });

// Port texts the opening takes, the dialog takes as the same number: plain
// decimal digits, blanks around them.
struct GoodPortCase {
    const char* name;
    const char* text;
    int port;
};
void PrintTo(const GoodPortCase& c, std::ostream* os)
{
    *os << c.name;
}

class GoodPortTest : public FormOptionTest, public ::testing::WithParamInterface<GoodPortCase> {};

TEST_P(GoodPortTest, BothPortFieldsTakeWhatTheOpeningTakes)
{
    const GoodPortCase& c = GetParam();
    open("[InputPort]\r\nUSBenable=0\r\nTCPhost=h\r\n[OutputPort]\r\nTCPenable=1\r\n");
    type(dialog.LabeledEditTCPhostPort, QString::fromUtf8(c.text));
    type(dialog.LabeledEditTCPoutP, QString::fromUtf8(c.text));
    QTest::mouseClick(dialog.ButtonOK, Qt::LeftButton);
    EXPECT_TRUE(ports.boxes.isEmpty());
    EXPECT_EQ(TcpPortFromText(ports.applied.InputPort.TCPport), c.port);
    EXPECT_EQ(TcpPortFromText(ports.applied.OutputPort.TCPport), c.port);
    EXPECT_FALSE(dialog.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Table, GoodPortTest,
                         ::testing::Values(GoodPortCase{"plain", "5560", 5560},
                                           GoodPortCase{"blanks_around", " 5561 ", 5561},
                                           GoodPortCase{"leading_zero", "05562", 5562},
                                           GoodPortCase{"zero_lets_the_system_choose", "0", 0},
                                           GoodPortCase{"largest", "65535", 65535}),
                         [](const auto& info) { return std::string(info.param.name); });

// The boxes themselves are the program's (the session's tests show them
// owned by the dialog); the dialog stays open and stores the correction.
TEST_F(FormOptionTest, AFailedOpeningLeavesTheDialogOpen)
{
    open("[InputPort]\r\nUSBenable=1\r\n[OutputPort]\r\nTCPenable=1\r\nTCPport=5562\r\n");
    ports.accepts = false;
    QTest::mouseClick(dialog.ButtonOK, Qt::LeftButton);
    EXPECT_FALSE(dialog.OptionAccepted());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(stored("Sensor1").isEmpty());
}

// While OK's opening runs (a slow relay), a second OK and Cancel are
// dropped; the dialog closes when the opening has answered.
TEST_F(FormOptionTest, WhileOkOpensOkAndCancelWait)
{
    open("[InputPort]\r\nUSBenable=0\r\nTCPhost=h\r\nTCPport=5560\r\n");
    ports.deferred = true;
    type(dialog.LabeledEdit1, "950");
    QTest::mouseClick(dialog.ButtonOK, Qt::LeftButton);
    QTest::mouseClick(dialog.ButtonOK, Qt::LeftButton);
    QTest::mouseClick(dialog.ButtonCancel, Qt::LeftButton);
    EXPECT_EQ(ports.calls.count("ApplyOptions"), 1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(s().Option.ALM1, "950") << "not taken back under the opening";
    ASSERT_TRUE(ports.pending);
    ports.pending();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.OptionAccepted());
}

TEST_F(FormOptionTest, CancelRestoresTheSnapshotAndBlanksWhatItSwitchesOff)
{
    open("[Option]\r\nDispALM=0\r\n[InputPort]\r\nUSBenable=0\r\nTCPhost=h\r\n");
    dialog.CheckBoxTime->click();
    dialog.RadioButtonUSBin->click();
    type(dialog.LabeledEdit1, "1234");
    ASSERT_TRUE(s().InputPort.USBenable);
    QTest::mouseClick(dialog.ButtonCancel, Qt::LeftButton);

    EXPECT_TRUE(dialog.CheckBoxTime->isChecked());
    EXPECT_TRUE(s().Option.DispTime);
    EXPECT_TRUE(dialog.RadioButtonTCPin->isChecked());
    EXPECT_FALSE(dialog.RadioButtonUSBin->isChecked());
    EXPECT_EQ(dialog.LabeledEdit1->text(), "800");
    // The warning display was off when the dialog was activated.
    EXPECT_EQ(ports.calls, QStringList({"BlankWarningLamp"}));
    EXPECT_FALSE(dialog.OptionAccepted());
    EXPECT_FALSE(dialog.isVisible());
}

// A compositor may never make the dialog the active window (Wayland's focus
// rules, a headless seat): Cancel then puts back what was in effect when it
// was shown, and OK compares with that, instead of with blank values.
TEST_F(FormOptionTest, DialogNeverActivatedKeepsTheValuesInEffect)
{
    struct Case {
        const char* name;
        QPushButton* TFormOption::*button;
        QStringList calls;
    };
    const Case cases[] = {
        {"cancel", &TFormOption::ButtonCancel, {}},
        {"ok", &TFormOption::ButtonOK, {"ApplyOptions"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(ports.file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Option]\r\nALM1=900\r\nCelsius=1\r\n[InputPort]\r\nUSBnum=2\r\n");
        file.close();
        model.update([&](Settings& s) { LoadSettings(s, ports.file, locale); });
        const Settings before = model.settings();
        dialog.setPorts(&ports);
        dialog.show();
        ASSERT_FALSE(dialog.isActiveWindow());
        ports.calls.clear();
        QTest::mouseClick(dialog.*c.button, Qt::LeftButton);

        EXPECT_EQ(s().Option.ALM1, "900");
        EXPECT_EQ(s().Option.DispTime, before.Option.DispTime);
        EXPECT_EQ(s().Option.DispTemp, before.Option.DispTemp);
        EXPECT_EQ(s().Option.DispALM, before.Option.DispALM);
        EXPECT_TRUE(s().Option.Celsius);
        EXPECT_EQ(s().InputPort.USBnum, "2");
        // Nothing switched off, no unit changed: no blanking, no log reset.
        EXPECT_EQ(ports.calls, c.calls);
        dialog.hide();
    }
}

TEST_F(FormOptionTest, ChosenColourSurvivesCancelAndTheColourDialogRemembersIt)
{
    QList<QColor> offered;
    dialog.chooseColor = [&](const QColor& initial) -> std::optional<QColor> {
        offered << initial;
        return QColor(0, 128, 255);
    };
    open();
    QTest::mouseClick(dialog.PanelColor2, Qt::LeftButton);
    EXPECT_EQ(s().AlartColor.Level2, 0x00FF8000u);  // 0x00BBGGRR
    QTest::mouseClick(dialog.ButtonCancel, Qt::LeftButton);
    EXPECT_EQ(s().AlartColor.Level2, 0x00FF8000u);

    dialog.show();
    QTest::mouseClick(dialog.PanelColor0, Qt::LeftButton);
    // Black the first time, then the colour last chosen, not the panel's.
    EXPECT_EQ(offered, QList<QColor>({QColor(Qt::black), QColor(0, 128, 255)}));
}

TEST_F(FormOptionTest, ChoosingAUsbNumberLoadsItsCorrectionAtOnce)
{
    open("[InputPort]\r\nUSBnum=1\r\n[LinearCorrection]\r\nSensor1=1.02,3\r\nSensor2=1.05,10\r\n");
    dialog.ComboBoxUSBnum->clear();
    dialog.ComboBoxUSBnum->addItems({"1", "2", "3"});
    dialog.ComboBoxUSBnum->setEditText("1");

    dialog.ComboBoxUSBnum->setCurrentIndex(1);
    emit dialog.ComboBoxUSBnum->activated(1);
    EXPECT_EQ(dialog.LabeledEditCorA->text(), "1.05");
    EXPECT_EQ(dialog.LabeledEditCorB->text(), "10");
    EXPECT_FLOAT_EQ(s().CorrectionA, 1.05f);
    EXPECT_FLOAT_EQ(s().CorrectionB, 10.0f);
    EXPECT_EQ(s().InputPort.USBnum, "2");

    // Nothing stored for 3: the fields keep their texts, no correction in effect.
    dialog.ComboBoxUSBnum->setCurrentIndex(2);
    emit dialog.ComboBoxUSBnum->activated(2);
    EXPECT_EQ(dialog.LabeledEditCorA->text(), "1.05");
    EXPECT_FLOAT_EQ(s().CorrectionA, 1.0f);
    EXPECT_FLOAT_EQ(s().CorrectionB, 0.0f);

    // A typed number in the list selects that entry.
    type(dialog.ComboBoxUSBnum->lineEdit(), "1");
    EXPECT_EQ(dialog.LabeledEditCorA->text(), "1.02");
    EXPECT_EQ(s().InputPort.USBnum, "1");
}

// A failed OK has put its values in effect; its box, once answered, gives
// the dialog back the activation, which takes them as the snapshot, so
// Cancel shows what the program goes on using.
TEST_F(FormOptionTest, CancelAfterAFailedOkShowsTheValuesInEffect)
{
    open("[InputPort]\r\nUSBnum=1\r\n");
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QPointer<QMessageBox> shown;
    ports.onBox = [&](const QString& text, QWidget* owner) {
        shown = new QMessageBox(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok, owner);
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->setWindowModality(Qt::WindowModal);
        shown->show();
        shown->activateWindow();  // the window manager activates a new box
    };
    ports.accepts = false;
    ports.failureBox = QStringLiteral("SensorNotFound");
    ports.failureOwner = &dialog;
    type(dialog.ComboBoxUSBnum->lineEdit(), "2");
    QTest::mouseClick(dialog.ButtonOK, Qt::LeftButton);
    ASSERT_EQ(ports.boxes, QStringList({"SensorNotFound"}));
    ASSERT_TRUE(shown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == shown->windowHandle(); }, 2000));
    shown->close();
    dialog.activateWindow();  // and gives the activation back to its owner
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == dialog.windowHandle(); }, 2000));

    QTest::mouseClick(dialog.ButtonCancel, Qt::LeftButton);
    EXPECT_EQ(dialog.ComboBoxUSBnum->currentText(), "2");
    EXPECT_EQ(s().InputPort.USBnum, "2");
    EXPECT_EQ(s().InEffect.UsbNumber, 2);
}

// The colour dialog is no such box: edits made before a colour is chosen
// are still taken back by Cancel.
TEST_F(FormOptionTest, ChoosingAColourKeepsTheSnapshot)
{
    open();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.chooseColor = [&](const QColor&) -> std::optional<QColor> {
        QColorDialog chooser(&dialog);
        QTimer::singleShot(300, &chooser, &QDialog::accept);
        chooser.exec();
        return QColor(Qt::blue);
    };
    type(dialog.LabeledEdit1, "1234");
    QTest::mouseClick(dialog.PanelColor0, Qt::LeftButton);
    dialog.activateWindow();  // as the window manager gives it back
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::mouseClick(dialog.ButtonCancel, Qt::LeftButton);
    EXPECT_EQ(dialog.LabeledEdit1->text(), "800");
}

TEST_F(FormOptionTest, UpdateListReopensOnlyASensorThatWasOpen)
{
    open("[InputPort]\r\nUSBnum=2\r\n");
    type(dialog.ComboBoxUSBnum->lineEdit(), "5");
    ports.sensorOpen = true;
    QTest::mouseClick(dialog.ButtonListUpdt, Qt::LeftButton);
    // The number in effect, not the one typed since.
    EXPECT_EQ(ports.calls, QStringList({"ScanSensors", "OpenSensor 2"}));

    ports.calls.clear();
    ports.sensorOpen = false;
    QTest::mouseClick(dialog.ButtonListUpdt, Qt::LeftButton);
    EXPECT_EQ(ports.calls, QStringList({"ScanSensors"}));
}

// Keys go where real typing sends them: to the widget that has the focus in
// the active dialog, which for the USB number is the combo box, not its
// line edit. The correction typed over the stored one must survive.
TEST_F(FormOptionTest, EnterInAnyFieldDoesNothing)
{
    openFocused();
    const QList<QWidget*> fields = {dialog.LabeledEditAdj,     dialog.LabeledEdit1,       dialog.LabeledEdit2,
                                    dialog.LabeledEditDateFmt, dialog.ComboBoxUSBnum,     dialog.LabeledEditCorA,
                                    dialog.LabeledEditCorB,    dialog.LabeledEditTCPhost, dialog.LabeledEditTCPhostPort,
                                    dialog.LabeledEditTCPoutP};
    const Settings before = s();
    for (QWidget* field : fields) {
        SCOPED_TRACE(field->objectName().toStdString());
        ASSERT_TRUE(focus(field));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        EXPECT_EQ(fieldTexts(), beforeTexts);
        EXPECT_EQ(dialog.ComboBoxUSBnum->count(), 2);
        EXPECT_FLOAT_EQ(s().CorrectionA, before.CorrectionA);
        EXPECT_FLOAT_EQ(s().CorrectionB, before.CorrectionB);
        EXPECT_TRUE(dialog.isVisible());  // OK was not pressed
        EXPECT_TRUE(ports.calls.isEmpty());
    }
}

// Only a change of the number loads another sensor's correction: passing
// through the box (by Tab or by the mouse), typing the same number again or
// picking it from the list changes nothing.
TEST_F(FormOptionTest, OnlyANewUsbNumberLoadsItsCorrection)
{
    openFocused();
    const Settings before = s();
    for (Qt::FocusReason reason : {Qt::TabFocusReason, Qt::MouseFocusReason}) {
        ASSERT_TRUE(focus(dialog.ComboBoxUSBnum, reason));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), dialog.ComboBoxUSBnum);
        ASSERT_TRUE(focus(dialog.ComboBoxUSBnum, reason));
        ASSERT_TRUE(focus(dialog.LabeledEdit1, reason));
    }
    ASSERT_TRUE(focus(dialog.ComboBoxUSBnum));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), "2");
    dialog.ComboBoxUSBnum->showPopup();
    QTest::keyClick(dialog.ComboBoxUSBnum->view(), Qt::Key_Return);  // picks "2"
    EXPECT_EQ(fieldTexts(), beforeTexts);
    EXPECT_FLOAT_EQ(s().CorrectionA, before.CorrectionA);
    EXPECT_FLOAT_EQ(s().CorrectionB, before.CorrectionB);

    ASSERT_TRUE(focus(dialog.ComboBoxUSBnum));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), "1");
    ASSERT_TRUE(focus(dialog.LabeledEdit1));
    EXPECT_EQ(dialog.LabeledEditCorA->text(), "1.02");
    EXPECT_EQ(dialog.LabeledEditCorB->text(), "3");
    EXPECT_FLOAT_EQ(s().CorrectionA, 1.02f);
    EXPECT_FLOAT_EQ(s().CorrectionB, 3.0f);
    EXPECT_EQ(s().InputPort.USBnum, "1");
}

TEST_F(FormOptionTest, ActivationKeepsTheDialogInsideTheWorkArea)
{
    open();
    dialog.move(1900, -50);
    dialog.FormActivate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.frameGeometry().top() == 0; }, 5000));
    EXPECT_EQ(dialog.frameGeometry().right() + 1, 1920);
}

}  // namespace

// The rows added below the original layout leave the buttons at the bottom
// with the dialog's own margin under them, not an empty band, and no control
// overlaps another.
TEST_F(FormOptionTest, AddedRowsKeepTheButtonsAtTheBottom)
{
    open();
    int contentBottom = 0;
    int buttonsBottom = 0;
    int buttonsTop = dialog.height();
    const QList<QWidget*> children = dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const QWidget* child : children) {
        if (!child->isVisibleTo(&dialog))
            continue;
        if (qobject_cast<const QPushButton*>(child)) {
            buttonsBottom = std::max(buttonsBottom, child->geometry().bottom() + 1);
            buttonsTop = std::min(buttonsTop, child->geometry().top());
        } else {
            contentBottom = std::max(contentBottom, child->geometry().bottom() + 1);
        }
    }
    EXPECT_LE(contentBottom, buttonsTop) << "a row below the buttons";
    EXPECT_GT(dialog.height() - buttonsBottom, 0);
    EXPECT_LE(dialog.height() - buttonsBottom, 16) << "an empty band under the buttons";
}

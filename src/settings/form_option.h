#pragma once

#include <QColor>
#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "settings/option_dialog_ports.h"
#include "settings/settings.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace co2 {

class LabeledEdit;
class OptionDesktopRows;
class OptionDialogPorts;
class SettingsModel;
class UserLocale;

// The values the dialog showed when it last became the active window of the
// program; Cancel puts them back and OK compares with them. The colours are
// not part of it: a chosen colour stays chosen.
struct OptionSnapshot {
    QString ALM1, ALM2, TempAdj, DateFormat, USBnum, TCPhost, TCPhostPort, TCPoutP, CorA, CorB;
    bool DispALM = false, DispTime = false, DispTemp = false, Celsius = false, FivePpmStep = false, TCPout = false,
         USBenable = false, DailySave = false;
};

// The option dialog, made hidden when first needed. Its controls show the dialog
// values of the settings record and write every edit into it at once; a
// change of the record shows in them at once. OK commits the values in
// effect and reopens the input and output; Cancel takes the edits back.
class TFormOption final : public QDialog {
    Q_OBJECT
public:
    TFormOption(SettingsModel& settings, const UserLocale& locale, QWidget* parent = nullptr);
    ~TFormOption() override;

    // What OK, "Update list" and activation drive; until set they do nothing.
    void setPorts(OptionDialogPorts* ports) { m_ports = ports; }
    // Asks for a colour, starting at `initial`; nullopt when the user cancels.
    // The colour dialog by default; tests answer it themselves.
    std::function<std::optional<QColor>(const QColor& initial)> chooseColor;

    // The open sensor's label, and the USB numbers to choose from: the list
    // changes, a number being typed stays.
    void showDeviceLabel(const QString& label);
    void setUsbNumberChoices(const QStringList& numbers);

    // Set by a successful OK, cleared by a failed one and by Cancel.
    bool OptionAccepted() const { return m_optionAccepted; }
    const OptionSnapshot& snapshot() const { return m_snapshot; }

    void FormActivate();
    void ButtonOKClick();
    void ButtonCancelClick();
    void ButtonListUpdtClick();
    void ComboBoxUSBnumChange();
    void PanelColor0Click(QFrame* panel);

    QLabel* LabelDevName = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonOK = nullptr;
    QGroupBox* GroupBoxDidplay = nullptr;
    QCheckBox* CheckBoxTime = nullptr;
    QCheckBox* CheckBoxTemp = nullptr;
    LabeledEdit* LabeledEditAdj = nullptr;
    QCheckBox* CheckBoxCels = nullptr;
    QCheckBox* CheckBoxALM = nullptr;
    LabeledEdit* LabeledEdit1 = nullptr;
    LabeledEdit* LabeledEdit2 = nullptr;
    QCheckBox* CheckBox5ppm = nullptr;
    QFrame* PanelColor0 = nullptr;
    QFrame* PanelColor1 = nullptr;
    QFrame* PanelColor2 = nullptr;
    QGroupBox* GroupBoxLogFmt = nullptr;
    LabeledEdit* LabeledEditDateFmt = nullptr;
    QGroupBox* GroupBoxInput = nullptr;
    QRadioButton* RadioButtonUSBin = nullptr;
    QComboBox* ComboBoxUSBnum = nullptr;
    QPushButton* ButtonListUpdt = nullptr;
    LabeledEdit* LabeledEditCorA = nullptr;
    LabeledEdit* LabeledEditCorB = nullptr;
    QRadioButton* RadioButtonTCPin = nullptr;
    LabeledEdit* LabeledEditTCPhost = nullptr;
    LabeledEdit* LabeledEditTCPhostPort = nullptr;
    QGroupBox* GroupBoxOutput = nullptr;
    QCheckBox* CheckBoxTCPout = nullptr;
    LabeledEdit* LabeledEditTCPoutP = nullptr;
    QCheckBox* CheckBoxDailySave = nullptr;
    QLineEdit* EditSaveFolder = nullptr;  // read-only: the logging window's save dialog chooses it

    // The panel, notice and autostart rows at the bottom.
    OptionDesktopRows& desktopRows() { return *m_desktopRows; }

    // Shows a Windows colour value (0x00BBGGRR) in a colour panel.
    static void setPanelColor(QFrame* panel, std::uint32_t windowsColor);

signals:
    // OK opened everything it had to: the dialog has closed accepted.
    void optionAccepted();

public:
    void setVisible(bool visible) override;
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The values in effect, for Cancel to put back and OK to compare with.
    void takeSnapshot();
    void buildControls();
    // A row at the bottom: the daily save and the folder it writes to.
    void addDailySaveRow();
    void bindControls();
    void showSettings();
    void moveFrameTo(QPoint topLeft);
    QSize outerSize() const;
    // A port field read by the rule the opening reads the settings file by,
    // so that OK never takes a text the next start refuses; false, and the
    // user told, when it names no port.
    void optionsApplied(const OptionsOutcome& outcome);
    // The user typed or picked a USB number.
    void usbNumberChosen(const QString& text);

    SettingsModel& m_settings;
    const UserLocale& m_locale;
    OptionDialogPorts* m_ports = nullptr;
    OptionSnapshot m_snapshot;
    bool m_optionAccepted = false;
    bool m_snapshotDue = true;
    bool m_applying = false;  // OK is opening the input and output
    QColor m_lastChosenColor = Qt::black;
    std::optional<QPoint> m_centredPlace;  // asked for at the last show

    struct TextBinding {
        QLineEdit* edit;
        QString& (*field)(Settings&);
    };
    struct FlagBinding {
        QCheckBox* box;
        bool& (*field)(Settings&);
    };
    std::vector<TextBinding> m_texts;
    std::vector<FlagBinding> m_flags;
    std::unique_ptr<OptionDesktopRows> m_desktopRows;
};

}  // namespace co2

#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace co2 {

class LabeledEdit;

// The option dialog. Created hidden at start; its controls carry the names
// the rest of the program (and the Japanese text table) refers to.
class TFormOption final : public QDialog {
    Q_OBJECT
public:
    explicit TFormOption(QWidget* parent = nullptr);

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

    // Shows a Windows colour value (0x00BBGGRR) in a colour panel.
    static void setPanelColor(QFrame* panel, std::uint32_t windowsColor);
};

}  // namespace co2

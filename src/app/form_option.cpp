/*
 * Builds the option dialog: the constructor makes the group boxes, gives each its controls at
 * fixed pixel places, and connects the two buttons. Three local helpers do the repeated work of
 * creating, naming and placing a control, and they hand back the pointer that the dialog's public
 * members keep. The texts and numbers set here are starting values; nothing in this code reads or
 * stores settings. A control's parent decides both where its coordinates start and who deletes it.
 */
#include "app/form_option.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "app/labeled_edit.h"

namespace co2 {

namespace {

// The parent goes last because Qt's widget constructors take it there, after a text if there is
// one. It also owns the new widget, so callers may drop the returned pointer, as the two "ppm"
// labels do.
template <typename Widget, typename... Args>
Widget* make(QWidget* parent, const char* name, QRect place, Args&&... args)
{
    auto* widget = new Widget(std::forward<Args>(args)..., parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(place);
    return widget;
}

// Name, label and text pass through QLatin1String, so they must be Latin-1 literals. The rectangle
// is relative to the parent.
LabeledEdit* makeEdit(QWidget* parent, const char* name, const char* label, QRect place,
                      const char* text, bool centred)
{
    auto* edit = new LabeledEdit(QLatin1String(name), QLatin1String(label), parent);
    edit->placeAt(place.x(), place.y(), place.width(), place.height());
    edit->setText(QLatin1String(text));
    if (centred)
        edit->setAlignment(Qt::AlignCenter);
    return edit;
}

// A child widget does not paint its palette's Window colour by itself; without autoFillBackground
// the panel would show its parent's background instead of the warning colour.
QFrame* makePanel(QWidget* parent, const char* name, QRect place, const char* hint,
                  std::uint32_t colour)
{
    auto* panel = make<QFrame>(parent, name, place);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setCursor(Qt::PointingHandCursor);
    panel->setToolTip(QLatin1String(hint));
    panel->setAutoFillBackground(true);
    TFormOption::setPanelColor(panel, colour);
    return panel;
}

}  // namespace

// The lowest byte is red, the reverse of the usual RRGGBB order. 0x0000FFFF gives red 255, green
// 255, blue 0, which is yellow; 0x00FFFF00 gives red 0, green 255, blue 255, which is cyan. The
// top byte is ignored.
void TFormOption::setPanelColor(QFrame* panel, std::uint32_t windowsColor)
{
    // Works on a copy of the panel's palette, so the other colour roles stay as they are.
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window,
                     QColor(windowsColor & 0xFF, (windowsColor >> 8) & 0xFF, (windowsColor >> 16) & 0xFF));
    panel->setPalette(palette);
}

TFormOption::TFormOption(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormOption"));
    setWindowTitle(QStringLiteral("Option setting"));
    // No layout manager is used, so the size is fixed to match the coordinates below. The
    // right-hand boxes end at 260 + 246 = 506, which leaves the same margin of 8 as on the left.
    setFixedSize(514, 293);
    // A title bar without window buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    LabelDevName = make<QLabel>(this, "LabelDevName", {8, 8, 498, 20});
    LabelDevName->setAlignment(Qt::AlignCenter);
    ButtonCancel = make<QPushButton>(this, "ButtonCancel", {382, 257, 60, 25}, QStringLiteral("Cancel"));
    ButtonOK = make<QPushButton>(this, "ButtonOK", {447, 257, 60, 25}, QStringLiteral("OK"));

    GroupBoxDidplay = make<QGroupBox>(this, "GroupBoxDidplay", {8, 34, 241, 191}, QStringLiteral(" Display setting "));
    // From here g is the parent, so the places count from the group box's corner and not from the
    // dialog's.
    QWidget* g = GroupBoxDidplay;
    CheckBoxTime = make<QCheckBox>(g, "CheckBoxTime", {16, 19, 130, 17}, QStringLiteral("Time display"));
    CheckBoxTemp = make<QCheckBox>(g, "CheckBoxTemp", {16, 40, 160, 17}, QStringLiteral("Temperature display"));
    LabeledEditAdj = makeEdit(g, "LabeledEditAdj", "Adj.", {185, 38, 40, 21}, "0.00", true);
    CheckBoxCels = make<QCheckBox>(g, "CheckBoxCels", {34, 61, 130, 17}, QStringLiteral("Celsius display"));
    CheckBoxALM = make<QCheckBox>(g, "CheckBoxALM", {16, 82, 130, 17}, QStringLiteral("Warning display"));
    LabeledEdit1 = makeEdit(g, "LabeledEdit1", "Warning level 1", {104, 106, 64, 21}, "800", true);
    LabeledEdit2 = makeEdit(g, "LabeledEdit2", "Warning level 2", {104, 131, 64, 21}, "1200", true);
    make<QLabel>(g, "Label1", {171, 108, 30, 17}, QStringLiteral("ppm"));
    make<QLabel>(g, "Label2", {171, 133, 30, 17}, QStringLiteral("ppm"));
    CheckBox5ppm = make<QCheckBox>(g, "CheckBox5ppm", {16, 161, 190, 17}, QStringLiteral("5ppm step over 1000ppm"));
    PanelColor0 = makePanel(g, "PanelColor0", {200, 83, 24, 17}, "Warning color 0", 0x00FFFF00);
    PanelColor1 = makePanel(g, "PanelColor1", {200, 108, 24, 17}, "Warning color 1", 0x0000FFFF);
    PanelColor2 = makePanel(g, "PanelColor2", {200, 133, 24, 17}, "Warning color 2", 0x000000FF);
    // CheckBox5ppm is left out and so starts unchecked.
    for (QCheckBox* box : {CheckBoxTime, CheckBoxTemp, CheckBoxCels, CheckBoxALM})
        box->setChecked(true);

    GroupBoxLogFmt = make<QGroupBox>(this, "GroupBoxLogFmt", {8, 230, 241, 52}, QStringLiteral(" Log setting "));
    LabeledEditDateFmt = makeEdit(GroupBoxLogFmt, "LabeledEditDateFmt", "Date format", {104, 19, 90, 21}, "", true);

    GroupBoxInput = make<QGroupBox>(this, "GroupBoxInput", {260, 34, 246, 136}, QStringLiteral(" Input setting "));
    g = GroupBoxInput;
    // Both radio buttons need the same parent: Qt makes sibling radio buttons exclude each other,
    // so choosing USB clears TCP. Neither is checked here.
    RadioButtonUSBin = make<QRadioButton>(g, "RadioButtonUSBin", {16, 21, 60, 17}, QStringLiteral("USB"));
    ComboBoxUSBnum = make<QComboBox>(g, "ComboBoxUSBnum", {100, 19, 49, 21});
    // Being editable, the box also takes a number that is not in its list. The first item added to
    // an empty box becomes the current one, so it starts at "1".
    ComboBoxUSBnum->setEditable(true);
    ComboBoxUSBnum->setMaxVisibleItems(10);
    ComboBoxUSBnum->addItem(QStringLiteral("1"));
    ButtonListUpdt = make<QPushButton>(g, "ButtonListUpdt", {156, 17, 75, 25}, QStringLiteral("Update list"));
    LabeledEditCorA = makeEdit(g, "LabeledEditCorA", "Correction A", {100, 44, 49, 21}, "1.0000", false);
    LabeledEditCorB = makeEdit(g, "LabeledEditCorB", "B", {181, 44, 49, 21}, "0.0", false);
    // Moves the label into the narrow gap between the two edits: it ends at 150 + 28 = 178, 3
    // pixels before its edit at 181. This has to follow makeEdit, which creates and places the
    // edit.
    LabeledEditCorB->label()->setGeometry(150, 44, 28, 21);
    RadioButtonTCPin = make<QRadioButton>(g, "RadioButtonTCPin", {16, 80, 60, 17}, QStringLiteral("TCP"));
    LabeledEditTCPhost = makeEdit(g, "LabeledEditTCPhost", "Host", {100, 78, 130, 21}, "", false);
    LabeledEditTCPhostPort = makeEdit(g, "LabeledEditTCPhostPort", "Port", {100, 103, 49, 21}, "5560", false);

    GroupBoxOutput = make<QGroupBox>(this, "GroupBoxOutput", {260, 173, 246, 52}, QStringLiteral(" TCP output setting "));
    CheckBoxTCPout = make<QCheckBox>(GroupBoxOutput, "CheckBoxTCPout", {16, 21, 120, 17}, QStringLiteral("Output enabled"));
    LabeledEditTCPoutP = makeEdit(GroupBoxOutput, "LabeledEditTCPoutP", "Port", {180, 19, 50, 21}, "5560", false);
    LabeledEditTCPoutP->label()->setGeometry(140, 19, 37, 21);

    // Both slots hide the dialog and set its result but do not delete it, so the same object can
    // be shown again.
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace co2

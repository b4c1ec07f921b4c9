#include "settings/form_option.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QWindow>

#include "core/color_ref.h"
#include "core/tcp_port.h"
#include "settings/labeled_edit.h"
#include "settings/option_desktop_rows.h"
#include "settings/option_dialog_ports.h"
#include "settings/option_values.h"
#include "settings/sensor_correction.h"
#include "settings/settings_model.h"

namespace co2 {

namespace {

// Every place and size is designed for 96 DPI and scaled to the screen's.
class Scale {
public:
    Scale()
    {
        // There may be no primary screen; the design sizes then stand unscaled.
        const QScreen* screen = QGuiApplication::primaryScreen();
        m_factor = screen ? screen->logicalDotsPerInchX() / 96.0 : 1.0;
    }
    int operator()(int v) const { return qRound(v * m_factor); }
    // Each number is rounded by itself, so a scaled right edge can miss the scaled design edge by
    // a pixel: at factor 1.5, x 3 and width 3 both become 5 and end at 10, while 6 scales to 9.
    QRect operator()(QRect r) const
    {
        return QRect((*this)(r.x()), (*this)(r.y()), (*this)(r.width()), (*this)(r.height()));
    }

private:
    double m_factor = 1.0;
};

// The parent goes last because Qt's widget constructors take it there, after a text if there is
// one. It also owns the widget, so the plain pointers kept in the dialog are never deleted by
// hand. The place must be scaled already.
template <typename Widget, typename... Args>
Widget* make(QWidget* parent, const char* name, QRect place, Args&&... args)
{
    auto* widget = new Widget(std::forward<Args>(args)..., parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(place);
    return widget;
}

LabeledEdit* makeEdit(QWidget* parent, const char* name, const char* label, QRect place, bool centred)
{
    auto* edit = new LabeledEdit(QLatin1String(name), QLatin1String(label), parent);
    edit->placeAt(place.x(), place.y(), place.width(), place.height());
    if (centred)
        edit->setAlignment(Qt::AlignCenter);
    return edit;
}

QFrame* makePanel(QWidget* parent, const char* name, QRect place, const char* hint)
{
    auto* panel = make<QFrame>(parent, name, place);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setCursor(Qt::PointingHandCursor);
    panel->setToolTip(QLatin1String(hint));
    // A child widget does not fill its own background by default, and the colour that
    // setPanelColor() puts in the palette would not be seen.
    panel->setAutoFillBackground(true);
    return panel;
}

// Hands out a reference into the given record, so that the caller can assign through it inside an
// update. Any level other than 0 and 1 means the third colour.
std::uint32_t& panelField(Settings& s, int level)
{
    return level == 0 ? s.AlartColor.Level0 : level == 1 ? s.AlartColor.Level1 : s.AlartColor.Level2;
}

}  // namespace

void TFormOption::setPanelColor(QFrame* panel, std::uint32_t windowsColor)
{
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(RgbFromColorRef(windowsColor)));
    panel->setPalette(palette);
}

TFormOption::TFormOption(SettingsModel& settings, const UserLocale& locale, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_locale(locale)
{
    setObjectName(QStringLiteral("FormOption"));
    setWindowTitle(QStringLiteral("Option setting"));
    // A fixed frame with a title bar and no window buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // A cancelled colour dialog returns an invalid colour, which becomes nullopt here so that
    // callers need only one test.
    chooseColor = [this](const QColor& initial) -> std::optional<QColor> {
        const QColor chosen = QColorDialog::getColor(initial, this);
        return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
    };
    // The order matters: binding needs the controls of both building steps, and showSettings()
    // walks the tables that bindControls() fills. The record's change signal is connected after
    // these, so it never meets a half-built dialog.
    buildControls();
    addDailySaveRow();
    bindControls();
    showSettings();
    m_desktopRows = std::make_unique<OptionDesktopRows>(*this, m_settings);
    connect(&m_settings, &SettingsModel::settingsChanged, this, &TFormOption::showSettings);
    // Activation from another window of the program retakes the snapshot,
    // and so does coming back from one of the dialog's message boxes: a
    // failed OK has put its values in effect, and Cancel must show those.
    // Coming back from another program or from the colour dialog does not,
    // so Cancel still takes back what was typed before a colour was chosen.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        // The dialog may count as the active window all along while a box
        // of its own is up, so the box's end brings no activation change.
        if (window && window == windowHandle() && m_snapshotDue && isVisible())
            FormActivate();
        if (!window || window == windowHandle())
            return;
        // The signal names a QWindow, so the widget behind it is looked up by its handle. A child
        // of this dialog counts only if it is a message box, which leaves the colour dialog out.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->windowHandle() == window && top != this
                && (top->parentWidget() != this || qobject_cast<QMessageBox*>(top)))
                m_snapshotDue = true;
        }
    });
}

// Defined here and not in the header, where OptionDesktopRows is only declared: the unique_ptr
// needs the full type to delete it.
TFormOption::~TFormOption() = default;

void TFormOption::buildControls()
{
    const Scale S;
    setFixedSize(S(514), S(293));
    QFont face(QFontDatabase::hasFamily(QStringLiteral("Tahoma")) ? QStringLiteral("Tahoma")
                                                                  : QStringLiteral("Liberation Sans"));
    // The font is sized in scaled pixels, not points, so the text grows by the same factor as the
    // boxes around it.
    face.setPixelSize(S(11));
    setFont(face);

    LabelDevName = make<QLabel>(this, "LabelDevName", S({8, 8, 498, 20}));
    LabelDevName->setAlignment(Qt::AlignCenter);
    QFont nameFace = face;
    nameFace.setPixelSize(S(13));
    LabelDevName->setFont(nameFace);
    ButtonCancel = make<QPushButton>(this, "ButtonCancel", S({382, 257, 60, 25}), QStringLiteral("Cancel"));
    ButtonOK = make<QPushButton>(this, "ButtonOK", S({447, 257, 60, 25}), QStringLiteral("OK"));

    GroupBoxDidplay = make<QGroupBox>(this, "GroupBoxDidplay", S({8, 34, 241, 191}),
                                      QStringLiteral(" Display setting "));
    // From here on the parent is the group box, so places count from its corner and not from the
    // dialog's.
    QWidget* g = GroupBoxDidplay;
    CheckBoxTime = make<QCheckBox>(g, "CheckBoxTime", S({16, 19, 130, 17}), QStringLiteral("Time display"));
    CheckBoxTemp = make<QCheckBox>(g, "CheckBoxTemp", S({16, 40, 160, 17}), QStringLiteral("Temperature display"));
    LabeledEditAdj = makeEdit(g, "LabeledEditAdj", "Adj.", S({185, 38, 40, 21}), true);
    CheckBoxCels = make<QCheckBox>(g, "CheckBoxCels", S({34, 61, 130, 17}), QStringLiteral("Celsius display"));
    CheckBoxALM = make<QCheckBox>(g, "CheckBoxALM", S({16, 82, 130, 17}), QStringLiteral("Warning display"));
    LabeledEdit1 = makeEdit(g, "LabeledEdit1", "Warning level 1", S({104, 106, 64, 21}), true);
    LabeledEdit2 = makeEdit(g, "LabeledEdit2", "Warning level 2", S({104, 131, 64, 21}), true);
    make<QLabel>(g, "Label1", S({171, 112, 30, 13}), QStringLiteral("ppm"));
    make<QLabel>(g, "Label2", S({171, 135, 30, 13}), QStringLiteral("ppm"));
    CheckBox5ppm = make<QCheckBox>(g, "CheckBox5ppm", S({16, 161, 190, 17}), QStringLiteral("5ppm step over 1000ppm"));
    PanelColor0 = makePanel(g, "PanelColor0", S({200, 83, 24, 17}), "Warning color 0");
    PanelColor1 = makePanel(g, "PanelColor1", S({200, 108, 24, 17}), "Warning color 1");
    PanelColor2 = makePanel(g, "PanelColor2", S({200, 133, 24, 17}), "Warning color 2");

    GroupBoxLogFmt = make<QGroupBox>(this, "GroupBoxLogFmt", S({8, 230, 241, 52}), QStringLiteral(" Log setting "));
    LabeledEditDateFmt = makeEdit(GroupBoxLogFmt, "LabeledEditDateFmt", "Date format", S({104, 19, 90, 21}), true);

    GroupBoxInput = make<QGroupBox>(this, "GroupBoxInput", S({260, 34, 246, 136}), QStringLiteral(" Input setting "));
    g = GroupBoxInput;
    RadioButtonUSBin = make<QRadioButton>(g, "RadioButtonUSBin", S({16, 21, 60, 17}), QStringLiteral("USB"));
    ComboBoxUSBnum = make<QComboBox>(g, "ComboBoxUSBnum", S({100, 19, 49, 21}));
    // Only an editable combo box has a line edit; bindControls() relies on lineEdit() not being
    // null.
    ComboBoxUSBnum->setEditable(true);
    // Enter never adds the typed number to the list.
    ComboBoxUSBnum->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxUSBnum->setMaxVisibleItems(10);
    // A first entry to choose until setUsbNumberChoices() replaces the list.
    ComboBoxUSBnum->addItem(QStringLiteral("1"));
    ButtonListUpdt = make<QPushButton>(g, "ButtonListUpdt", S({156, 17, 75, 25}), QStringLiteral("Update list"));
    LabeledEditCorA = makeEdit(g, "LabeledEditCorA", "Correction A", S({100, 44, 49, 21}), false);
    LabeledEditCorB = makeEdit(g, "LabeledEditCorB", "B", S({181, 44, 49, 21}), false);
    LabeledEditCorB->label()->setGeometry(S({150, 44, 28, 21}));
    RadioButtonTCPin = make<QRadioButton>(g, "RadioButtonTCPin", S({16, 80, 60, 17}), QStringLiteral("TCP"));
    LabeledEditTCPhost = makeEdit(g, "LabeledEditTCPhost", "Host", S({100, 78, 130, 21}), false);
    LabeledEditTCPhostPort = makeEdit(g, "LabeledEditTCPhostPort", "Port", S({100, 103, 49, 21}), false);

    GroupBoxOutput = make<QGroupBox>(this, "GroupBoxOutput", S({260, 173, 246, 52}),
                                     QStringLiteral(" TCP output setting "));
    CheckBoxTCPout = make<QCheckBox>(GroupBoxOutput, "CheckBoxTCPout", S({16, 21, 120, 17}),
                                     QStringLiteral("Output enabled"));
    LabeledEditTCPoutP = makeEdit(GroupBoxOutput, "LabeledEditTCPoutP", "Port", S({180, 19, 50, 21}), false);
    LabeledEditTCPoutP->label()->setGeometry(S({140, 19, 37, 21}));

    // Tab order within each parent as designed.
    const std::vector<std::vector<QWidget*>> chains = {
        {ButtonCancel,       ButtonOK,         CheckBoxTime,       CheckBoxTemp,           LabeledEditAdj,
         CheckBoxCels,       CheckBoxALM,      LabeledEdit1,       LabeledEdit2,           CheckBox5ppm,
         LabeledEditDateFmt, RadioButtonUSBin, ComboBoxUSBnum,     ButtonListUpdt,         LabeledEditCorA,
         LabeledEditCorB,    RadioButtonTCPin, LabeledEditTCPhost, LabeledEditTCPhostPort, CheckBoxTCPout,
         LabeledEditTCPoutP},
    };
    // Each call puts one control right after another, so the pairs must be set from the front of
    // the chain to its end.
    for (const auto& chain : chains)
        for (std::size_t i = 1; i < chain.size(); ++i)
            setTabOrder(chain[i - 1], chain[i]);
    // No button is pressed by Enter: Enter in a field does nothing.
    for (QPushButton* button : {ButtonCancel, ButtonOK, ButtonListUpdt}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // Hints show when the pointer rests on a control.
    setAttribute(Qt::WA_AlwaysShowToolTips);
}

// Must run after buildControls(), since it hangs the row under the height set there and continues
// the tab order from the last control of the chain.
void TFormOption::addDailySaveRow()
{
    const Scale S;
    // Already in screen pixels. That is why the rectangles below scale their parts one by one:
    // passing the whole rectangle through S would scale this number twice.
    const int top = height();
    CheckBoxDailySave = make<QCheckBox>(this, "CheckBoxDailySave", QRect(S(16), top, S(490), S(17)),
                                        QStringLiteral("Save the log every night and when closing"));
    EditSaveFolder = make<QLineEdit>(this, "EditSaveFolder", QRect(S(34), top + S(20), S(472), S(21)));
    EditSaveFolder->setReadOnly(true);
    EditSaveFolder->setToolTip(QStringLiteral("Save folder"));
    // Makes room for the new row: at 96 DPI the height goes from 293 to 342.
    setFixedSize(width(), top + S(49));
    setTabOrder(LabeledEditTCPoutP, CheckBoxDailySave);
    setTabOrder(CheckBoxDailySave, EditSaveFolder);
}

void TFormOption::bindControls()
{
    // One table serves both directions: the edit handlers write through it and showSettings()
    // reads through it. The lambdas capture nothing, so they convert to plain function pointers,
    // and they take the record as an argument so that they work on the live one and on a copy
    // alike. A new text field needs an entry here, and a place in the snapshot if Cancel is to
    // restore it.
    m_texts = {
        {LabeledEditAdj, [](Settings& s) -> QString& { return s.Option.TempAdj; }},
        {LabeledEdit1, [](Settings& s) -> QString& { return s.Option.ALM1; }},
        {LabeledEdit2, [](Settings& s) -> QString& { return s.Option.ALM2; }},
        {LabeledEditDateFmt, [](Settings& s) -> QString& { return s.Option.DateFormat; }},
        {ComboBoxUSBnum->lineEdit(), [](Settings& s) -> QString& { return s.InputPort.USBnum; }},
        {LabeledEditCorA, [](Settings& s) -> QString& { return s.LinearCorrection.CorrectionAText; }},
        {LabeledEditCorB, [](Settings& s) -> QString& { return s.LinearCorrection.CorrectionBText; }},
        {LabeledEditTCPhost, [](Settings& s) -> QString& { return s.InputPort.TCPhost; }},
        {LabeledEditTCPhostPort, [](Settings& s) -> QString& { return s.InputPort.TCPport; }},
        {LabeledEditTCPoutP, [](Settings& s) -> QString& { return s.OutputPort.TCPport; }},
    };
    m_flags = {
        {CheckBoxTime, [](Settings& s) -> bool& { return s.Option.DispTime; }},
        {CheckBoxTemp, [](Settings& s) -> bool& { return s.Option.DispTemp; }},
        {CheckBoxCels, [](Settings& s) -> bool& { return s.Option.Celsius; }},
        {CheckBoxALM, [](Settings& s) -> bool& { return s.Option.DispALM; }},
        {CheckBox5ppm, [](Settings& s) -> bool& { return s.Option.FivePpmStep; }},
        {CheckBoxTCPout, [](Settings& s) -> bool& { return s.OutputPort.TCPenable; }},
        {CheckBoxDailySave, [](Settings& s) -> bool& { return s.Option.DailySave; }},
    };
    // Only the user's edits go into the record; the record's own changes
    // come back through showSettings(). The USB number has handlers of its
    // own below.
    for (const TextBinding& b : m_texts) {
        if (b.edit != ComboBoxUSBnum->lineEdit()) {
            // textEdited, unlike textChanged, is not emitted by setText(), so filling the fields
            // from the record does not write back to it. The binding is captured by value because
            // the loop variable is gone when the handler runs.
            connect(b.edit, &QLineEdit::textEdited, this,
                    [this, b](const QString& text) { m_settings.update([&](Settings& s) { b.field(s) = text; }); });
        }
        b.edit->installEventFilter(this);  // LabeledEdit2KeyPress
    }
    // The combo box has the focus and hands keys to its line edit directly,
    // past that line edit's filter; unfiltered, Enter would complete or
    // select an entry of the list.
    ComboBoxUSBnum->installEventFilter(this);
    for (const FlagBinding& b : m_flags) {
        // toggled also fires when showSettings() sets a box, but then it only writes the value the
        // record already holds.
        connect(b.box, &QCheckBox::toggled, this,
                [this, b](bool on) { m_settings.update([&](Settings& s) { b.field(s) = on; }); });
    }
    // One connection covers both choices: radio buttons with the same parent exclude each other,
    // so picking TCP unchecks USB and arrives here as false.
    connect(RadioButtonUSBin, &QRadioButton::toggled, this,
            [this](bool on) { m_settings.update([on](Settings& s) { s.InputPort.USBenable = on; }); });
    // Leaving the box makes the toolkit select the entry that matches the
    // typed text, as if picked from the list: only a number that differs
    // from the one shown loads another correction over the typed fields.
    connect(ComboBoxUSBnum, &QComboBox::activated, this, [this] { usbNumberChosen(ComboBoxUSBnum->currentText()); });
    connect(ComboBoxUSBnum->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        // A typed number that is in the list selects that entry; any other
        // text leaves no entry selected.
        ComboBoxUSBnum->setCurrentIndex(ComboBoxUSBnum->findText(text));
        // Changing the entry also replaces the text of the field, and with no entry selected it
        // empties it, so the typed text is put back.
        ComboBoxUSBnum->setEditText(text);
        // Comes last because ComboBoxUSBnumChange() takes the number to load from the selected
        // entry, which must be settled by then.
        usbNumberChosen(text);
    });
    // A QFrame has no clicked signal; eventFilter() makes clicks out of mouse releases.
    for (QFrame* panel : {PanelColor0, PanelColor1, PanelColor2})
        panel->installEventFilter(this);
    connect(ButtonOK, &QPushButton::clicked, this, &TFormOption::ButtonOKClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormOption::ButtonCancelClick);
    connect(ButtonListUpdt, &QPushButton::clicked, this, &TFormOption::ButtonListUpdtClick);
}

void TFormOption::showSettings()
{
    // A copy for two reasons: the bindings ask for a record they could change, and setting a box
    // below writes to the live record while this loop is still reading.
    Settings copy = m_settings.settings();
    for (const TextBinding& b : m_texts) {
        const QString& value = b.field(copy);
        // setText() moves the cursor to the end, so a field that already shows the value is left
        // alone. Otherwise each key typed in the middle of a text could throw the cursor out of
        // its place when the record reports the change.
        if (b.edit->text() != value) {
            if (b.edit == ComboBoxUSBnum->lineEdit())
                ComboBoxUSBnum->setEditText(value);
            else
                b.edit->setText(value);
        }
    }
    for (const FlagBinding& b : m_flags) {
        if (b.box->isChecked() != b.field(copy))
            b.box->setChecked(b.field(copy));
    }
    // The two choices exclude each other: exactly one shows the record.
    (copy.InputPort.USBenable ? RadioButtonUSBin : RadioButtonTCPin)->setChecked(true);
    if (EditSaveFolder->text() != copy.Option.SaveFolder)
        EditSaveFolder->setText(copy.Option.SaveFolder);
    setPanelColor(PanelColor0, copy.AlartColor.Level0);
    setPanelColor(PanelColor1, copy.AlartColor.Level1);
    setPanelColor(PanelColor2, copy.AlartColor.Level2);
}

// Serves the text fields, the USB combo box and the colour panels. Returning true ends the event
// there; everything else goes on to the base class.
bool TFormOption::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // LabeledEdit2KeyPress: Enter is swallowed in every text field.
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Qt has two codes: Return is the main key, Enter the one on the keypad.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // All three panels share one click handler, which works out the level from the panel it is
        // given.
        for (QFrame* panel : {PanelColor0, PanelColor1, PanelColor2}) {
            if (watched == panel) {
                PanelColor0Click(panel);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormOption::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The event comes on losing activation as well, hence the test for being active. Without a
    // snapshot due, coming back from another program changes nothing.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_snapshotDue)
        FormActivate();
}

QSize TFormOption::outerSize() const
{
    // Until the window manager has added its frame, this equals the inner size. The main window's
    // frame is then added as an estimate: if that is 8 wider and 30 higher than its contents, so
    // is the result.
    QSize size = frameGeometry().size();
    // Not yet framed: the main window's decoration stands in for ours.
    if (size == this->size() && m_ports && parentWidget())
        size += parentWidget()->window()->frameGeometry().size() - parentWidget()->window()->size();
    return size;
}

// windowHandle() is null until the native window exists. move() then does the same job, since for
// a window it also places the frame's corner.
void TFormOption::moveFrameTo(QPoint topLeft)
{
    // The frame's own place, also before the window manager has framed it.
    if (QWindow* handle = windowHandle())
        handle->setFramePosition(topLeft);
    else
        move(topLeft);
}

void TFormOption::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        // Taken now as well as at the activation: a compositor may never
        // make the dialog active (Wayland's focus rules), and Cancel must
        // still put back what was in effect, not blank values.
        takeSnapshot();
        m_snapshotDue = true;
        m_desktopRows->showValues();
        if (m_ports) {
            // Centred over the main window.
            const QRect owner = m_ports->MainWindowFrame();
            const QSize outer = outerSize();
            m_centredPlace = QPoint(owner.x() + (owner.width() - outer.width()) / 2,
                                    owner.y() + (owner.height() - outer.height()) / 2);
            moveFrameTo(*m_centredPlace);
        }
    }
    QDialog::setVisible(visible);
}

void TFormOption::takeSnapshot()
{
    const Settings& s = m_settings.settings();
    m_snapshot.ALM1 = s.Option.ALM1;
    m_snapshot.ALM2 = s.Option.ALM2;
    m_snapshot.TempAdj = s.Option.TempAdj;
    m_snapshot.DateFormat = s.Option.DateFormat;
    m_snapshot.USBnum = s.InputPort.USBnum;
    m_snapshot.TCPhost = s.InputPort.TCPhost;
    m_snapshot.TCPhostPort = s.InputPort.TCPport;
    m_snapshot.TCPoutP = s.OutputPort.TCPport;
    m_snapshot.CorA = s.LinearCorrection.CorrectionAText;
    m_snapshot.CorB = s.LinearCorrection.CorrectionBText;
    m_snapshot.DispALM = s.Option.DispALM;
    m_snapshot.DispTime = s.Option.DispTime;
    m_snapshot.DispTemp = s.Option.DispTemp;
    m_snapshot.Celsius = s.Option.Celsius;
    m_snapshot.FivePpmStep = s.Option.FivePpmStep;
    m_snapshot.TCPout = s.OutputPort.TCPenable;
    m_snapshot.USBenable = s.InputPort.USBenable;
    m_snapshot.DailySave = s.Option.DailySave;
}

void TFormOption::FormActivate()
{
    m_snapshotDue = false;
    takeSnapshot();
    if (!m_ports)
        return;

    // Kept inside the work area of the main window's monitor: left, right,
    // top, bottom, so a dialog larger than it ends on its right and bottom.
    const QRect w = m_ports->MainWindowWorkArea();
    const QSize outer = outerSize();
    // A window manager may have placed the dialog by its own rule while
    // mapping it: the centred place stands.
    QPoint at = m_centredPlace.value_or(frameGeometry().topLeft());
    m_centredPlace.reset();
    if (at.x() < w.x())
        at.setX(w.x());
    if (at.x() > w.x() + w.width() - outer.width())
        at.setX(w.x() + w.width() - outer.width());
    if (at.y() < w.y())
        at.setY(w.y());
    if (at.y() > w.y() + w.height() - outer.height())
        at.setY(w.y() + w.height() - outer.height());
    if (at != frameGeometry().topLeft())
        moveFrameTo(at);
}

void TFormOption::ButtonOKClick()
{
    // A second press while OK opens is dropped; an opening of the program's
    // under way gives way to OK, which opens what it would have.
    if (!m_ports || m_applying)
        return;
    m_applying = true;
    OptionDialogPorts& ports = *m_ports;
    m_optionAccepted = true;
    const Settings& now = m_settings.settings();
    if (!now.Option.DispALM)
        ports.BlankWarningLamp();
    if (!now.Option.DispTime)
        ports.BlankTime();
    if (!now.Option.DispTemp)
        ports.BlankTemperature();
    if (now.Option.Celsius != m_snapshot.Celsius) {
        // The log's header names the temperature unit.
        ports.ResetLog();
        ports.BlankTemperature();
        ports.ClearTemperatureText();
    }
    m_settings.update([this](Settings& s) {
        s.InEffect.Celsius = s.Option.Celsius;
        const WarningLevels levels = OrderedWarningLevels(s.Option.ALM1, s.Option.ALM2);
        s.InEffect.Levels = levels;
        s.Option.ALM1 = QString::number(levels.level1);
        s.Option.ALM2 = QString::number(levels.level2);
        s.InEffect.DateFormat = s.Option.DateFormat.trimmed();
        ReadTempAdj(s, m_locale);
        // No correction for a remote sensor: its relay has applied its own.
        s.CorrectionA = 1.0f;
        s.CorrectionB = 0.0f;
        if (!s.InputPort.USBenable)
            return;
        s.InEffect.UsbNumber = UsbNumberInEffect(s.InputPort.USBnum);
        const CorrectionField a = LimitCorrectionA(s.LinearCorrection.CorrectionAText, m_locale);
        const CorrectionField b = LimitCorrectionB(s.LinearCorrection.CorrectionBText, m_locale);
        s.CorrectionA = a.value;
        s.CorrectionB = b.value;
        if (a.newText)
            s.LinearCorrection.CorrectionAText = *a.newText;
        if (b.newText)
            s.LinearCorrection.CorrectionBText = *b.newText;
    });
    // The program opens the input and the output the settings name, and
    // tells how it went; the dialog waits for that without blocking.
    ports.ApplyOptions(m_settings.settings(), [dialog = QPointer<TFormOption>(this)](const OptionsOutcome& outcome) {
        if (dialog)
            dialog->optionsApplied(outcome);
    });
}

void TFormOption::optionsApplied(const OptionsOutcome& outcome)
{
    m_applying = false;
    OptionDialogPorts& ports = *m_ports;
    if (outcome.notAPort) {
        // The dialog stays open; nothing after that field was opened.
        m_optionAccepted = false;
        ports.ShowError(this, NotAnIntegerMessage(*outcome.notAPort));
        return;
    }
    m_optionAccepted = outcome.accepted;
    SaveSensorCorrection(m_settings.settings(), ports.SettingsFile(),
                         UsbNumberOrOne(m_settings.settings().InputPort.USBnum));
    // An autostart entry that cannot be written is told; the rest stands.
    const QString autostartError = m_desktopRows->apply(QCoreApplication::applicationFilePath(), ports.SettingsFile());
    if (!autostartError.isEmpty())
        ports.ShowError(this, autostartError);
    if (m_optionAccepted) {
        hide();
        setResult(QDialog::Accepted);
        emit optionAccepted();
    }
}

void TFormOption::ButtonCancelClick()
{
    // OK's opening is under way with the values shown: taking them back now
    // would leave the program opening what the dialog no longer says. It
    // ends within the connect time-out.
    if (m_applying)
        return;
    const OptionSnapshot& snap = m_snapshot;
    m_settings.update([&snap](Settings& s) {
        s.Option.ALM1 = snap.ALM1;
        s.Option.ALM2 = snap.ALM2;
        s.Option.TempAdj = snap.TempAdj;
        s.Option.DateFormat = snap.DateFormat;
        s.InputPort.USBnum = snap.USBnum;
        s.InputPort.TCPhost = snap.TCPhost;
        s.InputPort.TCPport = snap.TCPhostPort;
        s.OutputPort.TCPport = snap.TCPoutP;
        s.LinearCorrection.CorrectionAText = snap.CorA;
        s.LinearCorrection.CorrectionBText = snap.CorB;
        s.Option.DispALM = snap.DispALM;
        s.Option.DispTime = snap.DispTime;
        s.Option.DispTemp = snap.DispTemp;
        s.Option.Celsius = snap.Celsius;
        s.Option.FivePpmStep = snap.FivePpmStep;
        s.OutputPort.TCPenable = snap.TCPout;
        s.InputPort.USBenable = snap.USBenable;
        s.Option.DailySave = snap.DailySave;
    });
    if (m_ports) {
        if (!snap.DispALM)
            m_ports->BlankWarningLamp();
        if (!snap.DispTime)
            m_ports->BlankTime();
        if (!snap.DispTemp)
            m_ports->BlankTemperature();
    }
    m_optionAccepted = false;
    hide();
    setResult(QDialog::Rejected);
}

void TFormOption::reject()
{
    // Escape or a close request: as Cancel.
    ButtonCancelClick();
}

void TFormOption::ButtonListUpdtClick()
{
    if (!m_ports)
        return;
    // Asked before the scan, so that updating the list reopens a sensor that was in use but never
    // opens one that was closed.
    const bool wasOpen = m_ports->SensorOpen();
    m_ports->ScanSensors();
    // The number committed by the last OK or load, not the one typed now.
    if (wasOpen)
        m_ports->OpenSensor(m_settings.settings().InEffect.UsbNumber);
}

void TFormOption::usbNumberChosen(const QString& text)
{
    // Must be compared before the update below, which overwrites the old number and would make the
    // two always equal.
    const bool changed = text != m_settings.settings().InputPort.USBnum;
    m_settings.update([&](Settings& s) { s.InputPort.USBnum = text; });
    if (changed)
        ComboBoxUSBnumChange();
}

void TFormOption::ComboBoxUSBnumChange()
{
    // The entry's position counted from 1, not the typed text: the third entry gives 3.
    const int n = ComboBoxUSBnum->currentIndex() + 1;  // 0: no entry selected
    const QString file = m_ports ? m_ports->SettingsFile() : QString();
    m_settings.update([&](Settings& s) { LoadSensorCorrection(s, file, m_locale, n); });
}

void TFormOption::PanelColor0Click(QFrame* panel)
{
    const int level = panel == PanelColor0 ? 0 : panel == PanelColor1 ? 1 : 2;
    // The dialog opens with the colour last chosen in it, not the panel's.
    const std::optional<QColor> chosen = chooseColor(m_lastChosenColor);
    if (!chosen)
        return;
    m_lastChosenColor = *chosen;
    m_settings.update([&](Settings& s) { panelField(s, level) = ColorRefFromRgb(chosen->rgb()); });
}

void TFormOption::showDeviceLabel(const QString& label)
{
    LabelDevName->setText(label);
}

void TFormOption::setUsbNumberChoices(const QStringList& numbers)
{
    // Saved first, because clear() empties the field and the first entry added puts its own text
    // there. Setting the text by code emits no textEdited, so the record keeps its number and no
    // correction is loaded.
    const QString text = ComboBoxUSBnum->currentText();
    ComboBoxUSBnum->clear();
    ComboBoxUSBnum->addItems(numbers);
    ComboBoxUSBnum->setEditText(text);
}

}  // namespace co2

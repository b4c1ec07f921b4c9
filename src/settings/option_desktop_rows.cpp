/*
 * Fits two rows of check boxes between a dialog's content and its push buttons, then carries their
 * state between the boxes, the settings record and the autostart entry. The constructor measures
 * the dialog, moves the buttons, fixes the new height and ends with showValues(), which fills the
 * boxes. apply() goes the other way and relies on m_autostartShown, the entry's state as last
 * read, to tell whether the autostart box was changed.
 */
#include "settings/option_desktop_rows.h"

#include <QCheckBox>
#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "settings/autostart_entry.h"
#include "settings/settings_model.h"

namespace co2 {

namespace {

// Designed at 96 DPI, as the rest of the dialog.
inline constexpr int RowHeight = 21;
inline constexpr int Rows = 2;

QCheckBox* addBox(QDialog& dialog, const char* name, const QString& text, QRect place)
{
    auto* box = new QCheckBox(text, &dialog);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(place);
    return box;
}

}  // namespace

OptionDesktopRows::OptionDesktopRows(QDialog& dialog, SettingsModel& settings) : m_settings(settings)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the design size is used. At 120 DPI the factor is 1.25, and RowHeight 21
    // becomes 26.
    const double factor = screen ? screen->logicalDotsPerInchX() / 96.0 : 1.0;
    const auto S = [factor](int v) { return qRound(v * factor); };

    // The rows go below everything but the buttons, and the buttons below
    // the rows, the dialog's bottom margin kept.
    int contentBottom = 0;
    int buttonsBottom = 0;
    // Taken before the check boxes are made, so that the new rows are neither measured nor moved.
    const QList<QWidget*> children = dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        // QRect's bottom() is top + height - 1, hence the + 1.
        if (qobject_cast<QPushButton*>(child))
            buttonsBottom = std::max(buttonsBottom, child->geometry().bottom() + 1);
        else
            contentBottom = std::max(contentBottom, child->geometry().bottom() + 1);
    }
    // Rows another part added below the buttons count as the bottom too.
    const int margin = dialog.height() - std::max(buttonsBottom, contentBottom);
    // At 96 DPI, with content ending at 255, buttons 25 high ending at 290 and a dialog 300 high,
    // the margin is 10 and top 261; the buttons move to 309, end at 334, and the height becomes
    // 344.
    const int top = contentBottom + S(6);
    const int buttonsTop = top + S(Rows * RowHeight + 6);
    int newButtonsBottom = buttonsTop;
    for (QWidget* child : children) {
        if (qobject_cast<QPushButton*>(child)) {
            child->move(child->x(), buttonsTop);
            newButtonsBottom = std::max(newButtonsBottom, child->geometry().bottom() + 1);
        }
    }
    dialog.setFixedSize(dialog.width(), newButtonsBottom + margin);

    CheckBoxTrayIcon = addBox(dialog, "CheckBoxTrayIcon", QStringLiteral("CO2 value in the panel"),
                              QRect(S(16), top, S(230), S(17)));
    CheckBoxCloseToTray = addBox(dialog, "CheckBoxCloseToTray", QStringLiteral("Closing keeps it in the panel"),
                                 QRect(S(268), top, S(238), S(17)));
    CheckBoxNotify = addBox(dialog, "CheckBoxNotify", QStringLiteral("Notify when the air turns bad"),
                            QRect(S(16), top + S(RowHeight), S(230), S(17)));
    CheckBoxAutostart = addBox(dialog, "CheckBoxAutostart", QStringLiteral("Start at login"),
                               QRect(S(268), top + S(RowHeight), S(238), S(17)));
    showValues();
}

void OptionDesktopRows::showValues()
{
    const Settings& s = m_settings.settings();
    CheckBoxTrayIcon->setChecked(s.Option.TrayIcon);
    CheckBoxCloseToTray->setChecked(s.Option.CloseToTray);
    CheckBoxNotify->setChecked(s.Notify.Enable);
    m_autostartShown = AutostartFileExists();
    CheckBoxAutostart->setChecked(m_autostartShown);
}

QString OptionDesktopRows::apply(const QString& program, const QString& settingsFile)
{
    // The record comes first, and nothing below takes it back when the autostart entry fails.
    m_settings.update([this](Settings& s) {
        s.Option.TrayIcon = CheckBoxTrayIcon->isChecked();
        s.Option.CloseToTray = CheckBoxCloseToTray->isChecked();
        s.Notify.Enable = CheckBoxNotify->isChecked();
    });
    // Only a change of the box touches the entry: one written by hand, or
    // by another copy of the program, stays as it is.
    const bool wanted = CheckBoxAutostart->isChecked();
    if (wanted == m_autostartShown)
        return {};
    QString error;
    const bool done = SetAutostart(wanted, program, settingsFile, error);
    // Read back rather than taken from wanted: after a failure the box shows what is really there,
    // and the next OK compares with that.
    m_autostartShown = AutostartFileExists();
    CheckBoxAutostart->setChecked(m_autostartShown);
    if (done)
        return {};
    return QStringLiteral("Start at login: %1 (%2)").arg(error, AutostartFilePath());
}

}  // namespace co2

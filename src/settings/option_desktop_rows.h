#pragma once

#include <QString>

class QCheckBox;
class QDialog;

namespace co2 {

class SettingsModel;

// The option dialog's desktop rows, added below whatever the dialog has:
// the reading in the panel, closing to the panel, notices, start at login.
// They show the record and the autostart entry when the dialog opens and
// take effect at OK only.
class OptionDesktopRows {
public:
    // Grows the dialog by the rows and moves the buttons in its bottom
    // strip below them.
    OptionDesktopRows(QDialog& dialog, SettingsModel& settings);

    void showValues();
    // Puts the boxes into the record and writes or removes the autostart
    // entry; the reason when the entry could not be written, else empty.
    QString apply(const QString& program, const QString& settingsFile);

    QCheckBox* CheckBoxTrayIcon = nullptr;
    QCheckBox* CheckBoxCloseToTray = nullptr;
    QCheckBox* CheckBoxNotify = nullptr;
    QCheckBox* CheckBoxAutostart = nullptr;

private:
    SettingsModel& m_settings;
    bool m_autostartShown = false;  // the entry was there when the box was set
};

}  // namespace co2

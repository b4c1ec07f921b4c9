#pragma once

#include <QRect>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace co2 {

struct Settings;

// How the program's opening after OK went: accepted when the input and the
// output opened (their boxes were shown otherwise); notAPort holds a port
// field's text that is no port number, after which nothing was opened.
struct OptionsOutcome {
    bool accepted = true;
    std::optional<QString> notAPort;
};

// What the option dialog drives besides the settings record: the display,
// the log, the program's opening with the settings it shows, and the
// sensor list. The program above the settings implements it and hands it
// in, so the dialog knows nothing of the windows and links that use it.
class OptionDialogPorts {
public:
    virtual ~OptionDialogPorts() = default;

    virtual void BlankWarningLamp() = 0;
    virtual void BlankTime() = 0;
    virtual void BlankTemperature() = 0;
    // Resets the log (its header names the temperature unit).
    virtual void ResetLog() = 0;
    // The temperature text of the current reading becomes empty.
    virtual void ClearTemperatureText() = 0;

    // OK: the program opens the input and the output these settings name,
    // in place of an opening under way, and calls `done` from the event
    // loop once it has (the boxes of what failed are up by then).
    virtual void ApplyOptions(const Settings& chosen, std::function<void(const OptionsOutcome&)> done) = 0;

    // The list update: closes the open sensor and lists the sensors anew
    // (the USB-number list too), and opens one.
    virtual void ScanSensors() = 0;
    virtual void OpenSensor(int usbNumber) = 0;
    virtual bool SensorOpen() const = 0;

    // A plain error box owned by `owner`.
    virtual void ShowError(QWidget* owner, const QString& text) = 0;

    // The main window's outer frame, and the work area of its monitor.
    virtual QRect MainWindowFrame() const = 0;
    virtual QRect MainWindowWorkArea() const = 0;
    // The settings file the correction pairs are stored in.
    virtual QString SettingsFile() const = 0;
};

}  // namespace co2

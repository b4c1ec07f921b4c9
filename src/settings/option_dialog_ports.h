#pragma once

#include <QRect>
#include <QString>
#include <functional>

class QWidget;

namespace co2 {

// What the option dialog drives besides the settings record: the display,
// the log, the sensor, the relay and the error boxes. The program above the
// settings implements it and hands it in, so the dialog knows nothing of
// the windows and links that use it.
class OptionDialogPorts {
public:
    virtual ~OptionDialogPorts() = default;

    virtual void BlankWarningLamp() = 0;
    virtual void BlankTime() = 0;
    virtual void BlankTemperature() = 0;
    virtual void DrawWaitingScreen() = 0;
    // Resets the log (its header names the temperature unit).
    virtual void ResetLog() = 0;
    // The temperature text of the current reading becomes empty.
    virtual void ClearTemperatureText() = 0;

    // Closes the open sensor and lists the sensors anew (the USB-number list too).
    virtual void ScanSensors() = 0;
    virtual void OpenSensor(int usbNumber) = 0;
    virtual void CloseSensor() = 0;
    virtual bool SensorOpen() const = 0;

    // False when the relay could not be reached.
    virtual bool ConnectRemoteSensor(const QString& host, int port) = 0;
    // The program is opening its input and output and waits with messages
    // meanwhile (a scan settling, a relay answering).
    virtual bool OpeningPorts() const = 0;
    // Ends that opening early, without a box, and runs `then` once it has
    // unwound, from the event loop.
    virtual void GiveUpOpening(std::function<void()> then) = 0;
    virtual void DisconnectRemoteSensor() = 0;
    // True when the relay server is active afterwards.
    virtual bool StartRelayServer(int port) = 0;
    virtual void StopRelayServer() = 0;

    // The guarded error boxes, and the plain one for a field that is no
    // integer; each owned by `owner`.
    virtual void ShowSensorNotFound(QWidget* owner) = 0;
    virtual void ShowTcpClientOpenError(QWidget* owner) = 0;
    virtual void ShowTcpServerOpenError(QWidget* owner) = 0;
    virtual void ShowError(QWidget* owner, const QString& text) = 0;

    // The main window's outer frame, and the work area of its monitor.
    virtual QRect MainWindowFrame() const = 0;
    virtual QRect MainWindowWorkArea() const = 0;
    // The settings file the correction pairs are stored in.
    virtual QString SettingsFile() const = 0;
};

}  // namespace co2

/*
 * Puts the main window and the session behind the OptionDialogPorts interface. The object has no
 * state of its own beyond three references, and Program makes it once both the window and the
 * session exist, then hands it to the option dialog in makeFormOption().
 */
#pragma once

#include "settings/option_dialog_ports.h"

namespace co2 {

// Forward declarations are enough, since only references are held here; the full types are needed
// in the .cpp.
class MonitorLayout;
class MonitorSession;
class TFormMain;

// The option dialog's view of the running program: the main window's
// display, and the session's log, sensor link, relay and error boxes.
class ProgramOptionPorts final : public OptionDialogPorts {
public:
    ProgramOptionPorts(TFormMain& main, MonitorSession& session, const MonitorLayout& monitors)
        : m_main(main), m_session(session), m_monitors(monitors)
    {}

    void BlankWarningLamp() override;
    void BlankTime() override;
    void BlankTemperature() override;
    void DrawWaitingScreen() override;
    void ResetLog() override;
    void ClearTemperatureText() override;
    void ScanSensors() override;
    void OpenSensor(int usbNumber) override;
    void CloseSensor() override;
    bool SensorOpen() const override;
    bool ConnectRemoteSensor(const QString& host, int port) override;
    bool OpeningPorts() const override;
    void GiveUpOpening(std::function<void()> then) override;
    void DisconnectRemoteSensor() override;
    bool StartRelayServer(int port) override;
    void StopRelayServer() override;
    void ShowSensorNotFound(QWidget* owner) override;
    void ShowTcpClientOpenError(QWidget* owner) override;
    void ShowTcpServerOpenError(QWidget* owner) override;
    void ShowError(QWidget* owner, const QString& text) override;
    QRect MainWindowFrame() const override;
    QRect MainWindowWorkArea() const override;
    QString SettingsFile() const override;

private:
    // Not owned. All three must exist whenever a port is called, so the dialog must be gone before
    // the main window and the session are destroyed.
    TFormMain& m_main;
    MonitorSession& m_session;
    const MonitorLayout& m_monitors;
};

}  // namespace co2

/*
 * Implements OptionDialogPorts on the main window, the session, the message boxes and the monitor
 * layout, so the option dialog reaches them through one object.
 */
#pragma once

#include <QObject>

#include "settings/option_dialog_ports.h"

namespace co2 {

class MessageBoxService;
class MonitorLayout;
class MonitorSession;
class TFormMain;

// The option dialog's view of the running program: the main window's
// display, and the session's log, sensor list and opening.
class ProgramOptionPorts final : public OptionDialogPorts {
public:
    ProgramOptionPorts(TFormMain& main, MonitorSession& session, MessageBoxService& boxes,
                       const MonitorLayout& monitors)
        : m_main(main), m_session(session), m_boxes(boxes), m_monitors(monitors)
    {}

    void BlankWarningLamp() override;
    void BlankTime() override;
    void BlankTemperature() override;
    void ResetLog() override;
    void ClearTemperatureText() override;
    void ApplyOptions(const Settings& chosen, std::function<void(const OptionsOutcome&)> done) override;
    void ScanSensors() override;
    void OpenSensor(int usbNumber) override;
    bool SensorOpen() const override;
    void ShowError(QWidget* owner, const QString& text) override;
    QRect MainWindowFrame() const override;
    QRect MainWindowWorkArea() const override;
    QString SettingsFile() const override;

private:
    // None of these is owned. Program destroys the option dialog before the main window and the
    // session, so the dialog cannot call a port on one that is gone.
    TFormMain& m_main;
    MonitorSession& m_session;
    MessageBoxService& m_boxes;
    const MonitorLayout& m_monitors;
    // Destroying this handle does not disconnect; the connection lasts until an explicit
    // disconnect or the end of its sender or receiver.
    QMetaObject::Connection m_applied;
};

}  // namespace co2

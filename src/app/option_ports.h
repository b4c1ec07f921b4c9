/*
 * Lets the option dialog act on the running program through the abstract OptionDialogPorts, so
 * that the dialog depends on neither the main window nor the relay. Program builds one object once
 * those exist, then hands it to the dialog with setPorts().
 */
#pragma once

#include "settings/option_dialog_ports.h"

namespace co2 {

// Forward declarations suffice because the class holds only references and its method bodies are
// in the source file.
class MessageBoxService;
class MonitorLayout;
class RelayPorts;
class SensorLink;
class TFormMain;
struct ReadingState;

// The option dialog's view of the running program: the main window's
// display, log and error boxes, the sensor link and the relay.
class ProgramOptionPorts final : public OptionDialogPorts {
public:
    // Stores references and calls nothing; all six objects must outlive this one.
    ProgramOptionPorts(TFormMain& main, SensorLink& sensors, RelayPorts& relay, ReadingState& reading,
                       MessageBoxService& boxes, const MonitorLayout& monitors)
        : m_main(main), m_sensors(sensors), m_relay(relay), m_reading(reading), m_boxes(boxes),
          m_monitors(monitors)
    {
    }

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
    TFormMain& m_main;
    SensorLink& m_sensors;
    RelayPorts& m_relay;
    // The same object that the frame processor, the log and the main window work on, so a change
    // here is seen by them all.
    ReadingState& m_reading;
    MessageBoxService& m_boxes;
    const MonitorLayout& m_monitors;
};

}  // namespace co2

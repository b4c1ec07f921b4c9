/*
 * Carries out the option dialog's requests by passing each one straight to the object that owns
 * the matter: the main window, the sensor link, the relay, the shared reading or the message
 * boxes. No state is kept here, so queries are answered afresh on each call and the order of calls
 * is left to the dialog.
 */
#include "app/option_ports.h"

#include "app/display_renderer.h"
#include "app/display_view.h"
#include "app/error_boxes.h"
#include "app/form_main.h"
#include "app/relay_ports.h"
#include "app/work_area.h"
#include "core/message_box_service.h"
#include "core/reading_state.h"
#include "sensor/sensor_link.h"

namespace co2 {

void ProgramOptionPorts::BlankWarningLamp() { m_main.Image1().renderer().BlankWarningLamp(); }
void ProgramOptionPorts::BlankTime() { m_main.Image1().renderer().BlankTime(); }
void ProgramOptionPorts::BlankTemperature() { m_main.Image1().renderer().BlankTemperature(); }
void ProgramOptionPorts::DrawWaitingScreen() { m_main.Image1().renderer().DrawWaitingScreen(); }
void ProgramOptionPorts::ResetLog() { m_main.ResetLog(); }
// Empties only the string in the shared reading; what is already drawn stays until
// BlankTemperature() or another drawing call.
void ProgramOptionPorts::ClearTemperatureText() { m_reading.TempText.clear(); }
void ProgramOptionPorts::ScanSensors() { m_sensors.ScanSensors(); }
void ProgramOptionPorts::OpenSensor(int usbNumber) { m_sensors.OpenSensor(usbNumber); }
void ProgramOptionPorts::CloseSensor() { m_sensors.CloseSensor(); }
bool ProgramOptionPorts::SensorOpen() const { return m_sensors.SensorOpen(); }

bool ProgramOptionPorts::ConnectRemoteSensor(const QString& host, int port)
{
    // Connecting goes through the main window, although DisconnectRemoteSensor() below goes
    // straight to the relay.
    return m_main.connectRemoteInput(host, port);
}

bool ProgramOptionPorts::OpeningPorts() const { return m_main.openingPorts(); }

// The callback is moved on and not run here; when it is called is up to the main window.
void ProgramOptionPorts::GiveUpOpening(std::function<void()> then) { m_main.giveUpOpening(std::move(then)); }

void ProgramOptionPorts::DisconnectRemoteSensor() { m_relay.DisconnectRemoteSensor(); }
bool ProgramOptionPorts::StartRelayServer(int port) { return m_relay.StartRelayServer(port); }
void ProgramOptionPorts::StopRelayServer() { m_relay.StopRelayServer(); }

void ProgramOptionPorts::ShowSensorNotFound(QWidget* owner)
{
    // The hint is fetched at the moment of showing, so it reflects the sensor link's state then.
    m_main.errorBoxes().ShowSensorNotFound(owner, m_sensors.openFailureHint());
}

void ProgramOptionPorts::ShowTcpClientOpenError(QWidget* owner) { m_main.errorBoxes().ShowTcpClientOpenError(owner); }
void ProgramOptionPorts::ShowTcpServerOpenError(QWidget* owner) { m_main.errorBoxes().ShowTcpServerOpenError(owner); }

void ProgramOptionPorts::ShowError(QWidget* owner, const QString& text)
{
    // With OK as the only button there is no choice to report, so the result is dropped.
    m_boxes.ShowMessageBox(text, MessageKind::Error, ButtonOk, 0, owner);
}

QRect ProgramOptionPorts::MainWindowFrame() const { return m_main.frameGeometry(); }
QRect ProgramOptionPorts::MainWindowWorkArea() const { return MonitorWorkArea(&m_main, m_monitors); }
QString ProgramOptionPorts::SettingsFile() const { return m_main.settingsFile(); }

}  // namespace co2

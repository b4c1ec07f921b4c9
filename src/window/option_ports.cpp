#include "window/option_ports.h"

#include "core/message_box_service.h"
#include "core/reading_state.h"
#include "sensor/sensor_link.h"
#include "session/monitor_session.h"
#include "window/display_renderer.h"
#include "window/display_view.h"
#include "window/form_main.h"
#include "window/work_area.h"

namespace co2 {

void ProgramOptionPorts::BlankWarningLamp()
{
    m_main.Image1().renderer().BlankWarningLamp();
}
void ProgramOptionPorts::BlankTime()
{
    m_main.Image1().renderer().BlankTime();
}
void ProgramOptionPorts::BlankTemperature()
{
    m_main.Image1().renderer().BlankTemperature();
}
void ProgramOptionPorts::DrawWaitingScreen()
{
    m_main.drawWaitingScreen();
}
void ProgramOptionPorts::ResetLog()
{
    m_session.ResetLog();
}

void ProgramOptionPorts::ClearTemperatureText()
{
    m_session.reading().TempText.clear();
    m_session.reading().TempTenths.reset();
    m_session.reading().TempCelsius.reset();
}

void ProgramOptionPorts::ScanSensors()
{
    m_session.sensors().ScanSensors();
}
void ProgramOptionPorts::OpenSensor(int usbNumber)
{
    m_session.sensors().OpenSensor(usbNumber);
}
void ProgramOptionPorts::CloseSensor()
{
    m_session.sensors().CloseSensor();
}
bool ProgramOptionPorts::SensorOpen() const
{
    return m_session.sensors().SensorOpen();
}

bool ProgramOptionPorts::ConnectRemoteSensor(const QString& host, int port)
{
    return m_session.connectRemoteInput(host, port);
}

bool ProgramOptionPorts::OpeningPorts() const
{
    return m_session.openingPorts();
}

void ProgramOptionPorts::GiveUpOpening(std::function<void()> then)
{
    m_session.giveUpOpening(std::move(then));
}

void ProgramOptionPorts::DisconnectRemoteSensor()
{
    m_session.relay().DisconnectRemoteSensor();
}
bool ProgramOptionPorts::StartRelayServer(int port)
{
    return m_session.relay().StartRelayServer(port);
}
void ProgramOptionPorts::StopRelayServer()
{
    m_session.relay().StopRelayServer();
}

void ProgramOptionPorts::ShowSensorNotFound(QWidget* owner)
{
    m_session.errorBoxes().ShowSensorNotFound(owner, m_session.sensors().openFailureHint());
}

void ProgramOptionPorts::ShowTcpClientOpenError(QWidget* owner)
{
    m_session.errorBoxes().ShowTcpClientOpenError(owner, m_session.remoteInputFailureLine());
}
void ProgramOptionPorts::ShowTcpServerOpenError(QWidget* owner)
{
    m_session.errorBoxes().ShowTcpServerOpenError(owner);
}

void ProgramOptionPorts::ShowError(QWidget* owner, const QString& text)
{
    m_session.boxes().ShowMessageBox(text, MessageKind::Error, ButtonOk, 0, owner);
}

QRect ProgramOptionPorts::MainWindowFrame() const
{
    return m_main.frameGeometry();
}
QRect ProgramOptionPorts::MainWindowWorkArea() const
{
    return MonitorWorkArea(&m_main, m_monitors);
}
QString ProgramOptionPorts::SettingsFile() const
{
    return m_session.settingsFile();
}

}  // namespace co2

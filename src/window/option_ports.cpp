/*
 * Carries out what the options side asks of the running program by passing each request on:
 * blanking to the main window's renderer, log, sensor and settings work to the session, errors to
 * the message boxes. Most calls are plain forwards that finish before returning. Applying options
 * is the exception: its answer comes back through a session signal, and the connection kept in
 * m_applied ties it to one request.
 */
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
void ProgramOptionPorts::ResetLog()
{
    m_session.ResetLog();
}

void ProgramOptionPorts::ClearTemperatureText()
{
    // The text and both numeric forms go together, so that no old value stays behind in one of
    // them.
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
bool ProgramOptionPorts::SensorOpen() const
{
    return m_session.sensors().SensorOpen();
}

void ProgramOptionPorts::ApplyOptions(const Settings& chosen, std::function<void(const OptionsOutcome&)> done)
{
    // One answer for one OK: the connection goes with its answer.
    QObject::disconnect(m_applied);
    // Connected before applyOptions is called, so an answer emitted during that call is caught
    // too.
    m_applied = QObject::connect(&m_session, &MonitorSession::optionsApplied, &m_session,
                                 [this, done = std::move(done)](bool accepted, const QString& notAPort, bool portBad) {
                                     // Cut before done runs: if done applies options again,
                                     // m_applied already holds the new connection, which a later
                                     // disconnect would remove.
                                     QObject::disconnect(m_applied);
                                     OptionsOutcome outcome;
                                     outcome.accepted = accepted;
                                     if (portBad)
                                         outcome.notAPort = notAPort;
                                     done(outcome);
                                 });
    m_session.applyOptions(chosen);
}

void ProgramOptionPorts::ShowError(QWidget* owner, const QString& text)
{
    m_boxes.ShowMessageBox(text, MessageKind::Error, ButtonOk, 0, owner);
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

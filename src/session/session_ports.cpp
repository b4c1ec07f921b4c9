// The opening of the input and the outputs, the reopening after a data
// time-out, and the option dialog's OK, as steps that never wait inside
// themselves: each step ends by setting a timer or beginning a connect, and
// the next step runs when that reports.
//
// A request that comes while a step waits follows one rule (request()):
//   Open    (the start, a dropped settings file)  supersedes the waiting step
//   OK      (applyOptions)                         supersedes the waiting step
//   Reopen  (the data time-out)                   is dropped: the next time-out comes later
//   Reload  (SIGHUP)                              waits, once, until the step has ended
//   stop                                          supersedes everything
// A superseded connect is no failure and shows no box.

#include <optional>

#include "core/clock.h"
#include "core/tcp_port.h"
#include "mqtt/mqtt_messages.h"
#include "sensor/sensor_link.h"
#include "session/command_line.h"
#include "session/local_sensor_input.h"
#include "session/monitor_session.h"
#include "session/relay_input.h"
#include "session/session_front.h"

namespace co2 {

namespace {

// Sensors appear a moment after a scan, and a closed port is given a moment
// before it is opened again.
constexpr std::uint32_t SettleAfterScanMs = 500;
constexpr std::uint32_t PauseBeforeReopenMs = 100;

}  // namespace

void MonitorSession::request(PortRequest what, bool resetLog)
{
    if (m_stopping)
        return;
    switch (what) {
    case PortRequest::None:
        return;
    case PortRequest::Open:
        cancelPendingStep();
        beginOpening(resetLog);
        return;
    case PortRequest::Reopen:
        if (openingPorts() || !m_front.mayRestartNow())
            return;
        beginReopen();
        return;
    case PortRequest::Reload:
        if (openingPorts()) {
            // The file may change again before the opening ends: it is read
            // once the ports are open.
            if (m_queued != PortRequest::Reload)
                m_front.note(
                    JournalPriority::Info,
                    QStringLiteral("The ports are being opened; the settings are read again when they are open"));
            m_queued = PortRequest::Reload;
            return;
        }
        m_front.note(JournalPriority::Info, QStringLiteral("Reading the settings again: ") + m_settingsFile);
        if (!m_settingsFile.isEmpty())
            loadSettings();
        if (!m_front.mayRestartNow()) {
            // The opening that comes later reads the sections as they are then.
            m_outputSectionsLoaded = false;
            m_outputSectionsRead.reset();
            showSettingsLoadError();
            return;
        }
        beginReopen();
        return;
    }
}

void MonitorSession::cancelPendingStep()
{
    m_stepTimer->stop();
    // Ends a connect under way without a report.
    if (SensorInput* input = std::exchange(m_openingInput, nullptr))
        input->close();
    if (m_step != PortStep::Stopped)
        m_step = PortStep::Idle;
    m_applying = false;
    setBusy(false);
}

void MonitorSession::beginOpening(bool resetLog)
{
    if (m_queued == PortRequest::Reopen)
        m_queued = PortRequest::None;
    m_reading.FirmwareAlarm = false;
    m_settings.update([](Settings& s) { s.InEffect.DateFormat = s.Option.DateFormat; });
    readOutputSections();
    m_front.portsOpening();
    if (resetLog)
        ResetLog();
    m_mqtt.Configure(m_settings.settings().MQTT, MqttSettingsName(m_settingsFile));
    m_sensors->ScanSensors();
    m_step = PortStep::Settling;
    m_stepTimer->start(SettleAfterScanMs);
}

void MonitorSession::beginReopen()
{
    if (m_queued == PortRequest::Reopen)
        m_queued = PortRequest::None;
    m_relayInput->close();
    m_relay->StopRelayServer();
    m_localInput->close();
    m_step = PortStep::Pausing;
    m_stepTimer->start(PauseBeforeReopenMs);
}

void MonitorSession::stepTimerDue()
{
    if (m_step == PortStep::Pausing) {
        beginOpening(false);
    } else if (m_step == PortStep::Settling) {
        setBusy(true);
        openInput();
    }
}

void MonitorSession::openInput()
{
    m_openedWith = m_settings.settings();
    if (m_settings.settings().InputPort.USBenable)
        openChosenInput(*m_localInput, SensorInput::Asked::ByTheProgram);
    else
        openChosenInput(*m_relayInput, SensorInput::Asked::ByTheProgram);
}

void MonitorSession::openChosenInput(SensorInput& input, SensorInput::Asked asked)
{
    m_step = PortStep::OpeningInput;
    m_openingInput = &input;
    input.open(asked);  // may end before it returns
}

void MonitorSession::inputEnded(SensorInput* input, bool opened, SessionProblem problem)
{
    if (m_step != PortStep::OpeningInput || input != m_openingInput)
        return;
    m_openingInput = nullptr;
    if (opened) {
        // A local sensor tells it itself, also when the option dialog's list
        // update opens one.
        if (input == m_relayInput.get())
            emit inputOpened(false);
    } else {
        problem.concern = m_applying ? ProblemConcern::Options : ProblemConcern::Running;
        emit this->problem(problem);
        m_applyAccepted = false;
    }
    if (m_applying)
        applyOutput();
    else
        openOutput();
}

void MonitorSession::openOutput()
{
    const Settings::OutputPortSection& output = m_settings.settings().OutputPort;
    if (output.TCPenable) {
        const std::optional<int> port = TcpPortFromText(output.TCPport);
        if (!port || !m_relay->StartRelayServer(*port))
            emit problem(TcpServerOpenErrorProblem(*m_seams.locale, ProblemConcern::Running));
        else  // port 0: the one the system chose
            m_front.note(JournalPriority::Info, QStringLiteral("Relaying on port %1").arg(m_relay->RelayServerPort()));
    }
    setBusy(false);
    m_step = PortStep::Idle;
    m_front.portsOpened();
    showSettingsLoadError();
    runQueued();
}

void MonitorSession::runQueued()
{
    if (m_queued != PortRequest::Reload || m_stopping)
        return;
    m_queued = PortRequest::None;
    // From the event loop, never inside the step that has just ended.
    QMetaObject::invokeMethod(this, &MonitorSession::reload, Qt::QueuedConnection);
}

void MonitorSession::applyOptions(const Settings& chosen)
{
    if (m_stopping)
        return;
    cancelPendingStep();
    m_settings.update([&](Settings& s) { s = chosen; });
    m_applying = true;
    m_applyAccepted = true;
    const Settings& now = m_settings.settings();
    const Settings::InputPortSection& before = m_openedWith.InputPort;
    if (now.InputPort.USBenable != before.USBenable) {
        ResetLog();
        m_front.showWaiting();
    }
    setBusy(true);
    if (now.InputPort.USBenable) {
        m_relayInput->close();
        if (now.InputPort.USBnum != before.USBnum) {
            ResetLog();
            m_front.showWaiting();
        }
        m_sensors->ScanSensors();
        openChosenInput(*m_localInput, SensorInput::Asked::ByTheUser);
        return;
    }
    m_localInput->close();
    if (now.InputPort.TCPhost != before.TCPhost || now.InputPort.TCPport != before.TCPport) {
        ResetLog();
        m_front.showWaiting();
    }
    const std::optional<int> port = TcpPortFromText(now.InputPort.TCPport);
    if (!port) {
        applyEnded(false, now.InputPort.TCPport);  // the dialog stays open; nothing more is opened
        return;
    }
    openChosenInput(*m_relayInput, SensorInput::Asked::ByTheUser);
}

void MonitorSession::applyOutput()
{
    const Settings::OutputPortSection& output = m_settings.settings().OutputPort;
    if (output.TCPenable) {
        const std::optional<int> port = TcpPortFromText(output.TCPport);
        if (!port) {
            applyEnded(false, output.TCPport);
            return;
        }
        if (!m_relay->StartRelayServer(*port)) {
            emit problem(TcpServerOpenErrorProblem(*m_seams.locale, ProblemConcern::Options));
            m_applyAccepted = false;
        }
    } else {
        m_relay->StopRelayServer();
    }
    applyEnded(m_applyAccepted);
}

void MonitorSession::applyEnded(bool accepted, std::optional<QString> notAPort)
{
    setBusy(false);
    m_applying = false;
    m_step = PortStep::Idle;
    m_openedWith = m_settings.settings();
    emit optionsApplied(accepted, notAPort.value_or(QString()), notAPort.has_value());
    runQueued();
}

void MonitorSession::setBusy(bool on)
{
    if (on == m_busy)
        return;
    m_busy = on;
    m_front.busy(on);
}

void MonitorSession::report(ProblemKind kind, const Message& message, ProblemConcern concern)
{
    SessionProblem problem;
    problem.kind = kind;
    problem.message = message;
    problem.concern = concern;
    emit this->problem(problem);
}

}  // namespace co2

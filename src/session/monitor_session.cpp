#include "session/monitor_session.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "core/clock.h"
#include "core/messages.h"
#include "core/tcp_port.h"
#include "history/history_recorder.h"
#include "history/history_store.h"
#include "sensor/hid_backend.h"
#include "sensor/sensor_link.h"
#include "session/command_line.h"
#include "session/data_timeout.h"
#include "session/session_front.h"
#include "settings/profile_file.h"
#include "settings/settings_file.h"
#include "settings/settings_location.h"

namespace co2 {

MonitorSession::MonitorSession(SessionSeams seams, SessionFront& front, QObject* parent)
    : QObject(parent),
      m_seams(std::move(seams)),
      m_front(front),
      m_processor(m_reading, *m_seams.clock, m_outputs),
      m_relay(std::make_unique<NetworkRelay>(m_settings, m_seams.relayListenAddress)),
      m_log(std::make_unique<ReportLog>(m_reading, *m_seams.clock, *m_seams.locale, logEnvironment())),
      m_history(std::make_unique<HistoryStore>()),
      m_mqtt(m_settings)
{
    // The chart records from the same stream as the log, in the unit the
    // temperature texts are made in.
    m_historyRecorder = std::make_unique<HistoryRecorder>(*m_history,
                                                          [this] { return m_settings.settings().InEffect.Celsius; });
    m_outputs.log = m_log.get();
    m_outputs.relay = m_relay.get();
    m_outputs.history = m_historyRecorder.get();
    m_outputs.mqtt = &m_mqtt;
    m_outputs.reading = &m_reading;
    m_relay->SetLabelHandler([this](const QString& label) { setDeviceLabel(label); });
    m_relay->server().setLabelSource([this] { return m_reading.DeviceLabel; });
    // An operator who set the descriptor limit too low learns why clients wait.
    connect(&m_relay->server(), &RelayServer::acceptStalled, this, [this](const QString& reason) {
        m_front.note(JournalPriority::Warning,
                     QStringLiteral("Relay: new clients wait, a connection could not be taken: %1").arg(reason));
    });
    m_sensors = std::make_unique<SensorLink>(std::move(m_seams.backend), *m_seams.locale,
                                             static_cast<SensorLinkHost&>(*this));

    // Frames from a local sensor and from a relay take the same road.
    const auto frameHandler = [this](const SensorFrame& frame) { frameArrived(frame); };
    m_sensors->SetFrameHandler(frameHandler);
    m_relay->SetFrameHandler(frameHandler);
    m_sensors->SetDeviceChangeHandler([this] { m_sensors->CheckSensorCount(); });
    // Readings from an input opened after a problem with the input say that
    // it works again; readings from before do not.
    connect(m_sensors.get(), &SensorLink::sensorOpened, this, [this] { emit inputOpened(true); });
    m_localInput = std::make_unique<LocalSensorInput>(*m_sensors, m_settings, *m_seams.locale);
    m_relayInput = std::make_unique<RelayInput>(*m_relay, m_settings, *m_seams.locale,
                                                [this](const QString& name) { setInputName(name); });
    for (SensorInput* input :
         {static_cast<SensorInput*>(m_localInput.get()), static_cast<SensorInput*>(m_relayInput.get())}) {
        connect(input, &SensorInput::opened, this, [this, input] { inputEnded(input, true, {}); });
        connect(input, &SensorInput::failed, this,
                [this, input](const SessionProblem& problem) { inputEnded(input, false, problem); });
        connect(input, &SensorInput::noted, this,
                [this](JournalPriority priority, const QString& text) { m_front.note(priority, text); });
    }
    m_stepTimer = m_seams.clock->createTimer([this] { stepTimerDue(); });

    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(0);
    connect(&m_idleTimer, &QTimer::timeout, this, &MonitorSession::ApplicationEvents1Idle);
    // One wake-up when the data time-out comes, not a check every second.
    m_timer1 = m_seams.clock->createTimer([this] { Timer1Timer(); });
    // A shorter RetryTime brings the time-out nearer than the timer is set for.
    connect(&m_settings, &SettingsModel::settingsChanged, this, &MonitorSession::armDataTimeout);
}

MonitorSession::~MonitorSession()
{
    Shutdown();
}

void MonitorSession::Shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_stopping = true;
    m_step = PortStep::Stopped;
    m_timer1->stop();
    m_stepTimer->stop();
    m_idleTimer.stop();
    // No frame may reach an output that is gone: stop the reader first.
    m_sensors->Shutdown();
    m_relay->SetFrameHandler({});
    m_relay->SetLabelHandler({});
    m_relay->DisconnectRemoteSensor();
    m_relay->StopRelayServer();
    m_mqtt.Stop();
    m_outputs = SessionOutputs();
}

void MonitorSession::start()
{
    if (m_started)
        return;
    m_started = true;
    m_reading.LastFrameTick = m_seams.clock->tickMs();
    m_settings.update([](Settings& s) {
        s.CorrectionA = 1.0f;
        s.CorrectionB = 0.0f;
    });
    try {
        readCommandLine();
    } catch (const SettingsLocationError& error) {
        // No file can be kept: run on the defaults a load of an empty file
        // gives, and save nothing at the end.
        m_settingsFile.clear();
        const SettingsWindows windows = m_front.settingsWindows();
        m_settings.update([&](Settings& s) { ApplySettings(s, ProfileFile(), QString(), *m_seams.locale, windows); });
        report(ProblemKind::SettingsFile, Message{error.text(), MessageKind::Error, ButtonOk});
    }
    m_front.sessionStarting();
    // Idle passes begin here, once a box about the settings file has been
    // answered; one pass now does what was asked for meanwhile.
    m_idlePassesBegun = true;
    requestIdlePass();
    armDataTimeout();
    request(PortRequest::Open, true);
}

void MonitorSession::readCommandLine()
{
    m_scheduledSaveGiven = ParseCommandLine(m_seams.arguments).scheduledSaveGiven;
    ApplyCommandLine(
        m_seams.arguments, m_seams.programPath, m_settingsFile, m_scheduledSaveFactor, [this] { loadSettings(); },
        [this] { m_front.showRawCheckBox(); });
}

void MonitorSession::loadSettings()
{
    const SettingsWindows windows = m_front.settingsWindows();
    SettingsLoad outcome = SettingsLoad::Loaded;
    // Taken before the read: a write while it reads shows in the next stamp.
    const FileStamp stamp = FileStamp::of(m_settingsFile);
    m_settings.update([&](Settings& s) { outcome = LoadSettings(s, m_settingsFile, *m_seams.locale, windows); });
    m_outputSectionsLoaded = true;
    m_outputSectionsRead = OutputSectionsRead{m_settingsFile, stamp};
    if (outcome == SettingsLoad::Unreadable)
        m_settingsLoadError = QStringLiteral("Cannot read : ") + m_settingsFile;
    else if (outcome == SettingsLoad::Undecodable)
        m_settingsLoadError = QStringLiteral("Cannot write : ") + m_settingsFile;
}

void MonitorSession::readOutputSections()
{
    // An edited [MQTT] or [Metrics] is taken at every opening, a reopening
    // after the data time-out too; the file is read once for it, and not at
    // all when it cannot have changed since those sections were last read.
    if (std::exchange(m_outputSectionsLoaded, false))
        return;
    const FileStamp stamp = FileStamp::of(m_settingsFile);
    if (m_outputSectionsRead && m_outputSectionsRead->file == m_settingsFile
        && stamp.unchangedSince(m_outputSectionsRead->stamp))
        return;
    m_settings.update([&](Settings& s) { LoadOutputSections(s, m_settingsFile, *m_seams.locale); });
    m_outputSectionsRead = OutputSectionsRead{m_settingsFile, stamp};
}

void MonitorSession::showSettingsLoadError()
{
    if (m_settingsLoadError.isEmpty())
        return;
    const QString text = std::exchange(m_settingsLoadError, QString());
    report(ProblemKind::SettingsFile, Message{text, MessageKind::Error, ButtonOk});
}

bool MonitorSession::saveSettings(QString* error)
{
    if (m_settingsFile.isEmpty())
        return true;
    QString reason;
    if (SaveSettings(m_settings.settings(), m_settingsFile, TitleBaseText(), *m_seams.locale, m_front.settingsWindows(),
                     &reason))
        return true;
    m_front.note(JournalPriority::Error,
                 QStringLiteral("The settings could not be saved in %1: %2").arg(m_settingsFile, reason));
    if (error)
        *error = reason;
    return false;
}

void MonitorSession::useSettingsFile(const QString& path)
{
    // Its bytes were not UTF-8: the name would make another file.
    if (IsLossyFileName(path)) {
        report(ProblemKind::SettingsFile, NotUtf8FileNameMessage(path, *m_seams.locale));
        return;
    }
    saveSettings();
    QString file;
    try {
        RequireFolderOf(path);
        file = RedirectToWritableFolder(path, m_seams.programPath);
    } catch (const SettingsLocationError& error) {
        report(ProblemKind::SettingsFile, Message{error.text(), MessageKind::Error, ButtonOk});
        return;
    }
    // A file that cannot be read (another user's) would leave the program on
    // the defaults with no file to keep them in: the file in use stays.
    if (SettingsFileUnreadable(file)) {
        report(ProblemKind::SettingsFile,
               Message{QStringLiteral("Cannot read : ") + file, MessageKind::Error, ButtonOk});
        return;
    }
    // Another program runs on that file: two would read one sensor and
    // overwrite each other's settings.
    if (!m_front.takeSettingsFile(file))
        return;
    m_settingsFile = file;
    loadSettings();
    request(PortRequest::Open, true);
}

void MonitorSession::reload()
{
    request(PortRequest::Reload);
}

QString MonitorSession::remoteInputFailureLine() const
{
    return m_relayInput->failureLine();
}

void MonitorSession::Timer1Timer()
{
    const std::uint32_t now = m_seams.clock->tickMs();
    if (DataTimedOut(now, m_reading.LastFrameTick, m_settings.settings().Option.RetryTime)) {
        // Silence leaves no humidity standing; the temperature keeps its text.
        m_reading.forgetHumidity();
        m_front.dataTimedOut();
        m_mqtt.SensorSilent();
        m_reading.LastFrameTick = now;
        if (m_queued == PortRequest::None)
            m_queued = PortRequest::Reopen;
        requestIdlePass();  // the reopening runs there
    }
    armDataTimeout();
}

void MonitorSession::armDataTimeout()
{
    if (!m_started || m_stopping)
        return;
    // Frames move LastFrameTick on without touching the timer: it wakes at
    // the deadline it was set for, finds a later one and sleeps again for
    // what remains. The same unsigned age as DataTimedOut, so a wrapped tick
    // gives the right deadline; the first tick past it is the one that counts.
    const std::uint32_t age = m_seams.clock->tickMs() - m_reading.LastFrameTick;
    const std::uint32_t timeout = DataTimeoutMs(m_settings.settings().Option.RetryTime);
    const std::uint64_t remaining = age > timeout ? 0 : std::uint64_t(timeout - age) + 1;
    // The longest time-out is a little past what one timer can wait: it
    // wakes early and is set again for the rest.
    m_timer1->start(std::uint32_t(std::min<std::uint64_t>(remaining, std::numeric_limits<std::uint32_t>::max())));
}

void MonitorSession::requestIdlePass()
{
    if (m_idlePassesBegun && !m_idleTimer.isActive())
        m_idleTimer.start();
}

void MonitorSession::frameArrived(const SensorFrame& frame)
{
    if (m_stopping)
        return;
    ++m_frameCounts.received;
    const std::int32_t badBefore = m_reading.BadFrameCount;
    const bool alarmBefore = m_reading.FirmwareAlarm;
    m_processor.process(frame, ReadingOptionsFrom(m_settings.settings()));
    if (m_reading.BadFrameCount == badBefore + 1 || (m_reading.FirmwareAlarm && !alarmBefore))
        ++m_frameCounts.invalid;
    if (m_reading.RedrawRequested || m_reading.FirmwareAlarm)
        requestIdlePass();
}

void MonitorSession::ApplicationEvents1Idle()
{
    if (m_stopping)
        return;
    if (m_reading.RedrawRequested) {
        m_front.drawReading(m_reading);
        m_reading.RedrawRequested = false;
        // Readings flow again: a box saying the input could not be opened
        // would only mislead whoever comes back to the screen.
        emit readingsFlow();
        emit readingShown();
        checkAirNotice();
    }
    m_front.idlePass();
    if (m_reading.FirmwareAlarm) {
        // Down until the frame processor raises it anew, told or not.
        m_reading.FirmwareAlarm = false;
        emit problem(UnsupportedFirmwareProblem(m_reading.DeviceLabel, *m_seams.locale));
    }
    if (m_queued == PortRequest::Reopen) {
        m_queued = PortRequest::None;
        request(PortRequest::Reopen);
    }
}

void MonitorSession::checkAirNotice()
{
    if (!m_reading.Co2Ppm)
        return;
    const Settings& s = m_settings.settings();
    const AirNoticeRules rules{s.InEffect.Levels, s.Notify.Hysteresis, s.Notify.RepeatMinutes};
    // Followed while notices are off too, so that turning them on does not
    // tell a level the air passed long ago.
    const std::optional<AirNotice> notice = m_airNotices.observe(m_reading.Band, *m_reading.Co2Ppm, rules,
                                                                 m_seams.clock->tickMs());
    if (notice && s.Notify.Enable)
        m_front.airNotice(*notice, rules);
}

void MonitorSession::ResetLog()
{
    m_log->ResetLog();
}

void MonitorSession::stop()
{
    if (m_stopping)
        return;
    cancelPendingStep();
    m_stopping = true;
    m_step = PortStep::Stopped;
    m_timer1->stop();
    m_idleTimer.stop();
    // The log first, before any input or output is closed; clients may hold
    // every other descriptor by now.
    m_descriptorReserve.release();
    const int saveFactor = ScheduledSaveFactor();
    if (saveFactor > 0 && !saveLogAtStop(saveFactor))
        m_stopLostData = true;
    m_relayInput->close();
    m_relay->StopRelayServer();
    if (m_localInput->isOpen())
        m_localInput->close();
    m_mqtt.Stop();
    if (!saveSettingsAtStop())
        m_stopLostData = true;
    m_front.note(JournalPriority::Info, QStringLiteral("Stopped"));
    emit finished();
}

bool MonitorSession::saveLogAtStop(int factor)
{
    for (;;) {
        if (m_log->ScheduledSave(m_seams.clock->now(), -factor))
            return true;
        const SaveFailure failure = m_log->lastSaveFailure().value_or(SaveFailure{saveFolder(), QString()});
        m_front.note(JournalPriority::Error,
                     QStringLiteral("The log could not be saved as %1: %2").arg(failure.path, failure.reason));
        if (!m_front.askToRetry(LogNotSavedAtStopQuestion(failure.path, failure.reason, *m_seams.locale)))
            return false;
    }
}

bool MonitorSession::saveSettingsAtStop()
{
    for (;;) {
        QString reason;
        if (saveSettings(&reason))
            return true;
        if (!m_front.askToRetry(SettingsNotSavedAtStopQuestion(m_settingsFile, reason, *m_seams.locale)))
            return false;
    }
}

void MonitorSession::scheduledSaveFailed(const QString& path, const QString& reason)
{
    m_front.note(JournalPriority::Error,
                 QStringLiteral("The log could not be saved as %1: %2; it is kept and saved again at the next reading")
                     .arg(path, reason));
    report(ProblemKind::LogNotSaved, LogNotSavedMessage(path, reason, *m_seams.locale));
}

int MonitorSession::ScheduledSaveFactor() const
{
    // A number on the command line, "/S0" included, wins over the setting.
    if (m_scheduledSaveGiven)
        return m_scheduledSaveFactor;
    return m_settings.settings().Option.DailySave ? 1 : 0;
}

void MonitorSession::setInputName(const QString& name)
{
    m_front.setCaption(InputCaption(name));
    m_front.showInputName(name);
}

void MonitorSession::setDeviceLabel(const QString& label)
{
    m_reading.DeviceLabel = label;
    m_front.showDeviceLabel(label);
}

void MonitorSession::setXorTable(const XorTable& table)
{
    m_processor.setXorTable(table);
}

bool MonitorSession::correctionActive() const
{
    const Settings& s = m_settings.settings();
    return s.CorrectionA != 1.0f || s.CorrectionB != 0.0f;
}

void MonitorSession::setUsbNumberList(const QString& crlfList)
{
    m_front.setUsbNumberChoices(crlfList.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
}

void MonitorSession::tellSensorCount(const Message& message, bool noneLeft)
{
    SessionProblem problem;
    problem.kind = ProblemKind::SensorCountChanged;
    problem.message = message;
    problem.sensorGone = noneLeft;
    emit this->problem(problem);
}

bool MonitorSession::deviceCountMessagesOn() const
{
    return m_settings.settings().Option.DevNumChgMsg;
}

int MonitorSession::maxRecords() const
{
    return m_settings.settings().Option.MaxRecords;
}

bool MonitorSession::celsiusBox() const
{
    return m_settings.settings().Option.Celsius;
}

QString MonitorSession::dateFormat() const
{
    return m_settings.settings().InEffect.DateFormat;
}

QString MonitorSession::saveFolder() const
{
    return m_settings.settings().Option.SaveFolder;
}

void MonitorSession::setSaveFolder(const QString& folder)
{
    m_settings.update([&](Settings& s) { s.Option.SaveFolder = folder; });
}

void MonitorSession::prepareSaveFolder(const QString& folder)
{
    // The visible default folder is made by the first save into it; a
    // folder the user chose and that has gone (an unplugged drive) is not.
    if (QDir::cleanPath(folder) == QDir::cleanPath(VisibleSaveFolder()))
        QDir().mkpath(folder);
}

QString MonitorSession::settingsFolder() const
{
    return m_settingsFile.isEmpty() ? QString() : QFileInfo(m_settingsFile).absolutePath();
}

}  // namespace co2

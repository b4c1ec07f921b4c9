/*
 * Runs the monitor without a window: it reads the settings, opens the sensor input and the relay,
 * passes arriving frames to the processor, and closes everything in order at the stop. start()
 * leads through openPorts() to the opening itself; a data time-out and a reload both come back to
 * it through reopenPorts(). Opening waits while messages are handled, so other methods can run in
 * the middle of it. Two flags keep that in order: m_opening holds off a second opening, and
 * m_stopped makes late calls return early. What a window would show in boxes or its title goes to
 * the journal or to message objects.
 */
#include "app/headless_service.h"

#include <QFileInfo>
#include <QScopedValueRollback>

#include "app/command_line.h"
#include "app/data_timeout.h"
#include "app/port_opening.h"
#include "app/wait_with_messages.h"
#include "core/clock.h"
#include "mqtt/mqtt_publisher.h"
#include "sensor/hid_backend.h"
#include "sensor/sensor_link.h"
#include "settings/metrics_settings.h"
#include "settings/profile_file.h"
#include "settings/settings_file.h"
#include "settings/settings_location.h"

namespace co2 {

namespace {

}  // namespace

// The seams' clock and locale are dereferenced here, so both must be set and must outlive the
// service. The outputs are filled in before any frame handler is attached, so no frame is
// processed while they are incomplete.
HeadlessService::HeadlessService(HeadlessSeams seams, QObject* parent)
    : QObject(parent),
      m_seams(std::move(seams)),
      m_errorBoxes(m_messages, *m_seams.locale),
      m_processor(m_reading, *m_seams.clock, m_outputs),
      m_relay(std::make_unique<NetworkRelay>(m_settings, *this, m_seams.relayListenAddress)),
      m_log(std::make_unique<ReportLog>(m_reading, *m_seams.clock, *m_seams.locale, *this)),
      m_mqtt(m_settings),
      m_metrics([this] { return metrics(); })
{
    m_outputs.log = m_log.get();
    m_outputs.relay = m_relay.get();
    m_outputs.mqtt = &m_mqtt;
    // Takes the backend out of m_seams, which holds none afterwards.
    m_sensors = std::make_unique<SensorLink>(std::move(m_seams.backend), m_messages, *m_seams.locale, *this);

    // Frames from a local sensor and from a relay take the same road.
    const auto frameHandler = [this](const SensorFrame& frame) { frameArrived(frame); };
    m_sensors->SetFrameHandler(frameHandler);
    m_relay->SetFrameHandler(frameHandler);
    m_sensors->SetDeviceChangeHandler([this] { m_sensors->CheckSensorCount(); });

    // Only sets the interval; start() sets the timer going.
    m_timer1.setInterval(1000);
    connect(&m_timer1, &QTimer::timeout, this, &HeadlessService::checkDataTimeout);
}

HeadlessService::~HeadlessService()
{
    // No frame may reach a log that is gone: stop the reader first.
    m_sensors->Shutdown();
    m_relay->DisconnectRemoteSensor();
    m_relay->StopRelayServer();
    // The processor was built on m_outputs, so its pointers are cleared before the log and the
    // relay are destroyed with the other members.
    m_outputs.log = nullptr;
    m_outputs.relay = nullptr;
    m_outputs.mqtt = nullptr;
}

// The order matters: the tick and the neutral correction come first, then the command line, which
// may load a settings file over them, and the ports last, because opening them uses the settings.
void HeadlessService::start()
{
    // The time-out counts from now; otherwise the first check would measure from a tick at which
    // no frame arrived.
    m_reading.LastFrameTick = m_seams.clock->tickMs();
    m_settings.update([](Settings& s) {
        s.CorrectionA = 1.0f;
        s.CorrectionB = 0.0f;
    });
    try {
        readCommandLine();
    } catch (const SettingsLocationError& error) {
        // No file can be kept: run on the defaults and save nothing at the end.
        m_settingsFile.clear();
        // An empty m_settingsFile marks the run without a file from here on: reload() loads
        // nothing, the metrics take their default settings, and stop() saves nothing.
        m_settings.update([&](Settings& s) { ApplySettings(s, ProfileFile(), QString(), *m_seams.locale); });
        JournalLine(JournalPriority::Error, error.text());
    }
    JournalLine(JournalPriority::Info,
                QStringLiteral("%1 without a window; settings file: %2")
                    .arg(TitleBaseText(), m_settingsFile.isEmpty() ? QStringLiteral("(none)") : m_settingsFile));
    // The timer may fire while openPorts() waits. A reopening queued by it then finds m_opening
    // set and returns.
    m_timer1.start();
    openPorts(true);
}

// Hands over the file name and the save factor to be filled in. The callback loads whatever
// m_settingsFile names at that moment. A SettingsLocationError is not caught here but in start().
void HeadlessService::readCommandLine()
{
    // "/R" has no window to show its box in.
    ApplyCommandLine(m_seams.arguments, m_seams.programPath, m_settingsFile, m_scheduledSaveFactor,
                     [this] { loadSettings(); }, nullptr);
}

// The outcome is carried out of the update by reference, so the journal is written after the
// settings change is complete.
void HeadlessService::loadSettings()
{
    SettingsLoad outcome = SettingsLoad::Loaded;
    m_settings.update([&](Settings& s) { outcome = LoadSettings(s, m_settingsFile, *m_seams.locale); });
    if (outcome == SettingsLoad::Unreadable)
        JournalLine(JournalPriority::Error, QStringLiteral("Cannot read : ") + m_settingsFile);
    else if (outcome == SettingsLoad::Undecodable)
        JournalLine(JournalPriority::Error, QStringLiteral("Cannot write : ") + m_settingsFile);
}

// Reads the file again and reopens the ports with the result. During an opening it only notes the
// wish, and openPorts() queues the call again later; several requests in that time lead to one
// further reading and one journal line.
void HeadlessService::reload()
{
    if (m_stopped)
        return;
    if (m_opening) {
        // The file may have changed again since the running reload read
        // it: read it once more as soon as the ports are open.
        if (!m_reloadPending)
            JournalLine(JournalPriority::Info,
                        QStringLiteral("The ports are being opened; the settings are read again when they are open"));
        m_reloadPending = true;
        return;
    }
    m_reloadPending = false;
    JournalLine(JournalPriority::Info, QStringLiteral("Reading the settings again: ") + m_settingsFile);
    if (!m_settingsFile.isEmpty())
        loadSettings();
    reopenPorts();
}

// Expects m_opening to be false on entry. The opening puts the flag back to the value it found, so
// a true one would stay true and the pending reload would not be queued.
void HeadlessService::openPorts(bool resetLog)
{
    openPortsOnce(resetLog);
    if (m_reloadPending && !m_opening && !m_stopped)
        QMetaObject::invokeMethod(this, &HeadlessService::reload, Qt::QueuedConnection);
}

void HeadlessService::openPortsOnce(bool resetLog)
{
    if (m_stopped)
        return;
    // Put back on every way out, including the early return after the wait.
    const QScopedValueRollback<bool> opening(m_opening, true);
    // Cleared so that an alarm after this opening counts as a new one in frameArrived().
    m_reading.FirmwareAlarm = false;
    // A changed date format takes effect at an opening, not when it is loaded. It is set before
    // the log reset because dateFormat() answers with this value.
    m_settings.update([](Settings& s) { s.InEffect.DateFormat = s.Option.DateFormat; });
    // True only from start(); a reopening keeps the records collected so far.
    if (resetLog)
        m_log->ResetLog();
    m_mqtt.Configure(m_settingsFile);
    configureMetrics();
    m_sensors->ScanSensors();
    WaitWithMessages(SettleAfterScanMs);
    // stop() may have run during the wait and closed everything; going on would open the ports
    // again.
    if (m_stopped)
        return;

    PortOpeningHost host;
    // Lets the opening find out that stop() has run while it was under way.
    host.ending = [this] { return m_stopped; };
    host.remoteConnected = [this](const QString& caption) { setCaption(caption); };
    host.remotePortInvalid = [this] {
        const Settings::InputPortSection& input = m_settings.settings().InputPort;
        JournalLine(JournalPriority::Error, QStringLiteral("Not a port number for the remote sensor %1: \"%2\"")
                                                .arg(input.TCPhost, input.TCPport));
    };
    host.relaying = [](int port) { JournalLine(JournalPriority::Info, QStringLiteral("Relaying on port %1").arg(port)); };
    OpenInputAndRelay(m_settings, *m_sensors, *m_relay, m_errorBoxes, host);
}

void HeadlessService::reopenPorts()
{
    if (m_opening || m_stopped)
        return;
    // Covers the pause as well, so that a reload arriving in it is kept pending and a second
    // reopening is turned away.
    const QScopedValueRollback<bool> opening(m_opening, true);
    m_relay->DisconnectRemoteSensor();
    m_relay->StopRelayServer();
    m_sensors->CloseSensor();
    WaitWithMessages(PauseBeforeReopenMs);
    // openPorts() needs the flag down to start its own opening. If stop() ran during the pause,
    // openPortsOnce() returns at once.
    m_opening = false;
    openPorts(false);
}

void HeadlessService::checkDataTimeout()
{
    const std::uint32_t now = m_seams.clock->tickMs();
    if (!DataTimedOut(now, m_reading.LastFrameTick, m_settings.settings().Option.RetryTime))
        return;
    // Starts the count afresh, so that a silent sensor causes one reopening per retry time and not
    // one each second.
    m_reading.LastFrameTick = now;
    // Not inside the timer's own call: the reopening waits with messages.
    QMetaObject::invokeMethod(this, &HeadlessService::reopenPorts, Qt::QueuedConnection);
}

// Counts the frame, has it processed, and then acts on what the processor changed in m_reading.
// The values from before the call are needed because the processor's effect is read from the
// difference.
void HeadlessService::frameArrived(const SensorFrame& frame)
{
    if (m_stopped)
        return;
    ++m_framesReceived;
    const std::int32_t badBefore = m_reading.BadFrameCount;
    const bool alarmBefore = m_reading.FirmwareAlarm;
    m_processor.process(frame, ReadingOptionsFrom(m_settings.settings()));
    // A frame is invalid if it raised the bad count by exactly one or set off the alarm. A count
    // going from 2 to 3 adds one; a count falling back to 0 adds none, nor does an alarm that
    // already stood. Both at once still add one.
    if (m_reading.BadFrameCount == badBefore + 1 || (m_reading.FirmwareAlarm && !alarmBefore))
        ++m_framesInvalid;
    if (m_reading.RedrawRequested) {
        // Nothing is drawn; what the window would learn from the redraw is
        // that readings flow again, so the input errors are out of date.
        m_reading.RedrawRequested = false;
        m_errorBoxes.CloseInputErrors();
        m_messages.readingsFlow();
    }
    if (m_reading.FirmwareAlarm)
        m_errorBoxes.ShowUnsupportedFirmware(m_reading, m_deviceLabel);
}

// m_stopped is set before anything else because the message handling below can run other handlers,
// which must neither take in frames nor reopen ports. It also makes a second call harmless, so
// finished() is emitted once.
void HeadlessService::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_timer1.stop();
    // The log first, before any input or output is closed; clients may hold
    // every other descriptor by now.
    m_descriptorReserve.release();
    // A factor of 0 means no scheduled save. The factor is passed on negated, and a failure is
    // journalled without holding up the rest of the stop.
    if (m_scheduledSaveFactor > 0 && !m_log->ScheduledSave(m_seams.clock->now(), -m_scheduledSaveFactor))
        JournalLine(JournalPriority::Error, QStringLiteral("The log could not be saved in ") + saveFolder());
    m_relay->DisconnectRemoteSensor();
    ProcessPendingMessages();
    m_relay->StopRelayServer();
    ProcessPendingMessages();
    if (m_sensors->SensorOpen()) {
        m_sensors->CloseSensor();
        ProcessPendingMessages();
    }
    m_mqtt.Stop();
    m_metrics.Stop();
    // Saved after the inputs and outputs are closed, so that changes made by handlers during the
    // stop are included.
    if (!m_settingsFile.isEmpty()
        && !SaveSettings(m_settings.settings(), m_settingsFile, TitleBaseText(), *m_seams.locale))
        JournalLine(JournalPriority::Error, QStringLiteral("Cannot write : ") + m_settingsFile);
    JournalLine(JournalPriority::Info, QStringLiteral("Stopped"));
    emit finished();
}

// Runs at every opening. A listener whose port and address are unchanged is left alone, so a
// reopening of the sensor does not interrupt it. In all other cases it is stopped first, and
// started again only if the new settings allow it.
void HeadlessService::configureMetrics()
{
    const MetricsSettings wanted = m_settingsFile.isEmpty() ? MetricsSettings() : LoadMetricsSettings(m_settingsFile);
    if (m_metricsListening && wanted.Enable && wanted.PortError.isEmpty() && wanted.Port == m_metricsSettings.Port
        && wanted.Address == m_metricsSettings.Address)
        return;
    m_metricsSettings = wanted;
    m_metrics.Stop();
    m_metricsListening = false;
    if (!wanted.Enable)
        return;
    if (!wanted.PortError.isEmpty()) {
        JournalLine(JournalPriority::Error, wanted.PortError);
        return;
    }
    QHostAddress address;
    // Takes a numeric IPv4 or IPv6 address and looks up no names, so "localhost" ends here with an
    // error.
    if (!address.setAddress(wanted.Address)) {
        JournalLine(JournalPriority::Error, QStringLiteral("Metrics: not an address: ") + wanted.Address);
        return;
    }
    // After a failure the flag stays false, so the next opening tries again even with the same
    // settings.
    m_metricsListening = m_metrics.Listen(address, quint16(wanted.Port));
    if (m_metricsListening)
        JournalLine(JournalPriority::Info,
                    QStringLiteral("Metrics on http://%1:%2/metrics").arg(wanted.Address).arg(wanted.Port));
    else
        JournalLine(JournalPriority::Error,
                    QStringLiteral("Metrics: cannot listen on %1 port %2").arg(wanted.Address).arg(wanted.Port));
}

// Builds the snapshot from the texts of the current reading. Text that is not a number leaves its
// field at the default, and CO2 also needs a valid time. " 812" taken 2500 ms ago gives 812 ppm
// and an age of 2.5 seconds.
MetricsSnapshot HeadlessService::metrics() const
{
    MetricsSnapshot m;
    bool ok = false;
    const double co2 = m_reading.Co2Text.trimmed().toDouble(&ok);
    if (ok && m_reading.Co2Time.isValid()) {
        m.co2Ppm = co2;
        m.lastReadingAgeSeconds = double(m_reading.Co2Time.msecsTo(m_seams.clock->now())) / 1000.0;
    }
    const double temperature = m_reading.TempText.trimmed().toDouble(&ok);
    if (ok)
        m.temperature = temperature;
    m.celsius = m_settings.settings().InEffect.Celsius;
    m.framesReceived = m_framesReceived;
    m.framesInvalid = m_framesInvalid;
    m.relayClients = m_relay->server().isActive() ? m_relay->server().clientCount() : 0;
    if (const MqttPublisher* publisher = m_mqtt.publisher()) {
        m.mqttPublished = publisher->published();
        m.mqttDropped = publisher->dropped();
    }
    return m;
}

QString HeadlessService::titleBase() const
{
    return TitleBaseText();
}

void HeadlessService::setCaption(const QString& caption)
{
    // The caption names the open sensor: worth a line when it changes.
    if (caption == m_caption)
        return;
    // The base title is remembered but not journalled. A sensor that comes back after it therefore
    // counts as a change and gets its line again.
    m_caption = caption;
    if (caption != TitleBaseText())
        JournalLine(JournalPriority::Info, caption);
}

void HeadlessService::setDeviceLabel(const QString& label)
{
    // Kept for the firmware message in frameArrived().
    m_deviceLabel = label;
    m_relay->setRelayLabel(label);
}

void HeadlessService::setXorTable(const XorTable& table)
{
    m_processor.setXorTable(table);
}

bool HeadlessService::correctionActive() const
{
    const Settings& s = m_settings.settings();
    // Exact comparison works here because start() assigns these very values as the neutral
    // correction.
    return s.CorrectionA != 1.0f || s.CorrectionB != 0.0f;
}

bool HeadlessService::deviceCountMessagesOn() const
{
    return m_settings.settings().Option.DevNumChgMsg;
}

int HeadlessService::maxRecords() const
{
    return m_settings.settings().Option.MaxRecords;
}

bool HeadlessService::celsiusBox() const
{
    // The option as set, while metrics() reports the unit in effect; the two can differ.
    return m_settings.settings().Option.Celsius;
}

QString HeadlessService::dateFormat() const
{
    return m_settings.settings().InEffect.DateFormat;
}

QString HeadlessService::saveFolder() const
{
    return m_settings.settings().Option.SaveFolder;
}

void HeadlessService::setSaveFolder(const QString& folder)
{
    // Changes the settings in memory; stop() writes them to the file.
    m_settings.update([&](Settings& s) { s.Option.SaveFolder = folder; });
}

QString HeadlessService::settingsFolder() const
{
    // Empty without a settings file, because absolutePath() of an empty name would not say that
    // there is none.
    return m_settingsFile.isEmpty() ? QString() : QFileInfo(m_settingsFile).absolutePath();
}

}  // namespace co2

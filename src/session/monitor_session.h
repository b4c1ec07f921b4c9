#pragma once

#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/file_stamp.h"
#include "core/frame_processor.h"
#include "core/reading_state.h"
#include "log/report_log.h"
#include "notify/air_notice_tracker.h"
#include "sensor/sensor_link_host.h"
#include "session/descriptor_reserve.h"
#include "session/local_sensor_input.h"
#include "session/mqtt_feed.h"
#include "session/network_relay.h"
#include "session/relay_input.h"
#include "session/session_outputs.h"
#include "session/session_problem.h"
#include "session/session_seams.h"
#include "settings/settings_model.h"

namespace co2 {

class Clock;
class ClockTimer;
class HidBackend;
class HistoryRecorder;
class HistoryStore;
class SensorLink;
class SessionFront;
class UserLocale;

// The exit status when the stop could not save the log or the settings.
inline constexpr int ExitStatusNotSaved = 3;

// Counts for the metrics endpoint.
struct FrameCounts {
    quint64 received = 0;
    quint64 invalid = 0;  // not valid even descrambled, or from an unsupported firmware
};

// The program's life, once for every front end: the command line and the
// settings, opening the input and the relay, the data time-out and the
// reopening, the frame hand-off to the log, the relay, the history and
// MQTT, and the stop order. The front end adds what it shows.
class MonitorSession final : public QObject, private SensorLinkHost, private LogEnvironment {
    Q_OBJECT
public:
    MonitorSession(SessionSeams seams, SessionFront& front, QObject* parent = nullptr);
    // Stops the reader thread and the relay before anything they feed goes.
    ~MonitorSession() override;
    // Stops the reader thread, the relay and MQTT for good, so that no frame
    // reaches anything any more: before a front end's windows go.
    void Shutdown();

    // The first activation: the command line, the settings, the ports.
    void start();
    // The check of the data time-out, run when it is due (and by tests
    // that move their clock); sets the timer for the next one.
    void Timer1Timer();
    // Runs the idle pass soon, once, however often it is asked for.
    void requestIdlePass();
    // The stop order: the log's save first, then the relay, the sensor, the
    // settings file. Emits finished once.
    void stop();
    // Reads the settings file again and reopens the ports; asked for while
    // an opening is under way, it runs once that opening has ended.
    void reload();
    // Saves the settings, then takes the settings file a user dropped (the
    // same rules as a command-line argument) and opens the ports with it.
    void useSettingsFile(const QString& path);
    // The option dialog's OK with the settings it shows: opens what they
    // name, as the dialog's order has it, in place of any opening under way.
    // optionsApplied tells how it went, from the event loop.
    void applyOptions(const Settings& chosen);
    // Saves the settings to the file in use (none: nothing); on failure a
    // line in the journal, with the reason in `error` when given.
    bool saveSettings(QString* error = nullptr);
    // The stop could not save the log or the settings: the program ends
    // with ExitStatusNotSaved.
    bool stopLostData() const { return m_stopLostData; }

    // The second line of "TCP client open error" after a connect failed:
    // host, port and the reason.
    QString remoteInputFailureLine() const;
    // A step of opening the ports waits: the settle after a scan, the pause
    // before a reopen, a remote connect.
    bool openingPorts() const { return m_step != PortStep::Idle && m_step != PortStep::Stopped; }
    // A new statistics period and an empty log.
    void ResetLog();

    // Where the opening of the ports stands.
    enum class PortStep {
        Idle,          // nothing waits: the ports are as the last opening left them
        Pausing,       // closed for a reopen, before they are opened again
        Settling,      // sensors scanned; they appear a moment later
        OpeningInput,  // the input is being opened (the remote sensor connected)
        Stopped,       // the stop order has run or runs
    };
    PortStep portStep() const { return m_step; }

    bool started() const { return m_started; }
    bool stopping() const { return m_stopping; }
    // A data time-out asked for a reopening, which the next idle pass runs.
    bool RestartRequested() const { return m_queued == PortRequest::Reopen; }
    // "/S[n]" when given, else 1 with the daily-save setting on, else 0.
    int ScheduledSaveFactor() const;
    QString settingsFile() const { return m_settingsFile; }
    QString deviceLabel() const override { return m_reading.DeviceLabel; }
    FrameCounts frameCounts() const { return m_frameCounts; }

    ReadingState& reading() { return m_reading; }
    SettingsModel& settings() { return m_settings; }
    const SettingsModel& settings() const { return m_settings; }
    FrameProcessor& processor() { return m_processor; }
    SensorLink& sensors() { return *m_sensors; }
    ReportLog& log() { return *m_log; }
    LogEnvironment& logEnvironment() { return *this; }
    HistoryStore& history() { return *m_history; }
    NetworkRelay& relay() { return *m_relay; }
    const MqttFeed& mqtt() const { return m_mqtt; }
    const UserLocale& locale() const { return *m_seams.locale; }
    const Clock& clock() const { return *m_seams.clock; }

signals:
    // The idle pass has shown a reading (for the statistics and tests).
    void readingShown();
    // Something went wrong that the user should hear of (the journal has it
    // already where it has a line of its own); the program goes on.
    void problem(const co2::SessionProblem& problem);
    // An input has been opened (a local sensor, or the relay connection):
    // readings from now on come from it.
    void inputOpened(bool localSensor);
    // Readings flow and are shown: what was said about the input is old news.
    void readingsFlow();
    // The option dialog's OK has run: accepted when every part opened;
    // with portBad, notAPort is a port field's text that is no port number
    // (nothing after it was opened).
    void optionsApplied(bool accepted, const QString& notAPort, bool portBad);
    // The stop order has run; the program may end.
    void finished();

private:
    // SensorLinkHost
    void setInputName(const QString& name) override;
    void setDeviceLabel(const QString& label) override;
    void setXorTable(const XorTable& table) override;
    bool correctionActive() const override;
    void setUsbNumberList(const QString& crlfList) override;
    bool deviceCountMessagesOn() const override;
    void tellSensorCount(const Message& message, bool noneLeft) override;

    // LogEnvironment
    int maxRecords() const override;
    bool celsiusBox() const override;
    QString dateFormat() const override;
    int scheduledSaveFactor() const override { return ScheduledSaveFactor(); }
    QString saveFolder() const override;
    void setSaveFolder(const QString& folder) override;
    QString settingsFolder() const override;
    void prepareSaveFolder(const QString& folder) override;
    void scheduledSaveFailed(const QString& path, const QString& reason) override;
    XorTable xorTable() const override { return m_processor.xorTable(); }

    // What may be asked of the ports, and what waits to run.
    enum class PortRequest { None, Open, Reopen, Reload };

    // The stop's saves: tried again for as long as the user asks.
    bool saveLogAtStop(int factor);
    bool saveSettingsAtStop();
    void readCommandLine();
    void loadSettings();
    // The [MQTT] and [Metrics] sections for an opening: as the load just
    // before it read them, else read again from the file in use.
    void readOutputSections();
    void showSettingsLoadError();
    void report(ProblemKind kind, const Message& message, ProblemConcern concern = ProblemConcern::Running);

    // The opening's steps (session_ports.cpp). A request while a step waits
    // follows one rule: see request().
    void request(PortRequest what, bool resetLog = false);
    void cancelPendingStep();
    void beginOpening(bool resetLog);
    void beginReopen();
    void stepTimerDue();
    void openInput();
    void openChosenInput(SensorInput& input, SensorInput::Asked asked);
    void inputEnded(SensorInput* input, bool opened, SessionProblem problem);
    void openOutput();
    void runQueued();
    void applyOutput();
    void applyEnded(bool accepted, std::optional<QString> notAPort = std::nullopt);
    void setBusy(bool on);

    void frameArrived(const SensorFrame& frame);
    void ApplicationEvents1Idle();
    void checkAirNotice();
    // Sets the timer for the moment the data time-out comes, by the clock's tick.
    void armDataTimeout();

    SessionSeams m_seams;
    SessionFront& m_front;
    DescriptorReserve m_descriptorReserve;  // for the stop's save
    ReadingState m_reading;
    SettingsModel m_settings;
    SessionOutputs m_outputs;
    FrameProcessor m_processor;
    std::unique_ptr<NetworkRelay> m_relay;
    std::unique_ptr<ReportLog> m_log;
    std::unique_ptr<HistoryStore> m_history;
    std::unique_ptr<HistoryRecorder> m_historyRecorder;
    MqttFeed m_mqtt;
    std::unique_ptr<SensorLink> m_sensors;
    // The two inputs; the settings choose one at each opening.
    std::unique_ptr<LocalSensorInput> m_localInput;
    std::unique_ptr<RelayInput> m_relayInput;
    SensorInput* m_openingInput = nullptr;    // the one whose opening is waited for
    std::unique_ptr<ClockTimer> m_timer1;     // the data time-out's deadline
    std::unique_ptr<ClockTimer> m_stepTimer;  // the settle and the pause
    QTimer m_idleTimer;
    FrameCounts m_frameCounts;
    AirNoticeTracker m_airNotices;

    QString m_settingsFile;
    // A settings file that was there but cannot be read or written, told
    // once the input is open so that the box does not hold up the start.
    QString m_settingsLoadError;
    // A load has read the [MQTT] and [Metrics] sections since the last opening.
    bool m_outputSectionsLoaded = false;
    // The settings file as it was when those sections were last read; none
    // when the next opening must read them whatever the file says.
    struct OutputSectionsRead {
        QString file;
        FileStamp stamp;
    };
    std::optional<OutputSectionsRead> m_outputSectionsRead;
    int m_scheduledSaveFactor = 0;
    bool m_scheduledSaveGiven = false;  // "/S[n]" was on the command line
    bool m_started = false;
    bool m_idlePassesBegun = false;
    bool m_shutDown = false;
    bool m_stopping = false;
    bool m_stopLostData = false;
    PortStep m_step = PortStep::Idle;
    PortRequest m_queued = PortRequest::None;  // one request waiting for the step to end, or for the idle pass
    bool m_applying = false;                   // the running opening is the option dialog's OK
    bool m_applyAccepted = true;
    bool m_busy = false;
    Settings m_openedWith;  // the input as the last opening took it, for OK to tell what changed
};

}  // namespace co2

#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <memory>

#include "app/mqtt_feed.h"
#include "app/network_relay.h"
#include "app/program_outputs.h"
#include "core/frame_processor.h"
#include "core/reading_state.h"
#include "sensor/sensor_link_host.h"
#include "settings/settings_model.h"

namespace co2 {

class Clock;
class ProgramOptionPorts;
class HidBackend;
class MessageBoxService;
class MonitorLayout;
class RelayPorts;
class ReportHost;
class ReportLog;
class SaveFileDialogService;
class SensorLink;
class TFormMain;
class TFormOption;
class TFormReport;
class TFormHistory;
class HistoryStore;
class HistoryRecorder;
class UserLocale;

// What the program is started with; tests pass their own clock, locale,
// message boxes, monitors and simulated sensors.
struct ProgramSeams {
    const Clock* clock = nullptr;
    const UserLocale* locale = nullptr;
    MessageBoxService* boxes = nullptr;
    const MonitorLayout* monitors = nullptr;
    SaveFileDialogService* saveDialog = nullptr;  // none: Qt's own save dialog
    std::unique_ptr<HidBackend> backend;
    QString programPath;     // the executable; the settings file lives beside it
    QStringList arguments;   // without the program name
    QHostAddress relayListenAddress{QHostAddress::Any};  // where the relay server listens
};

// The whole program: the sensor link first, then the main window, the option
// dialog and the logging window, in that order. Destroying it stops the
// reader thread and the device-change watch before any window goes.
class Program final : public SensorLinkHost {
public:
    explicit Program(ProgramSeams seams);
    ~Program() override;

    TFormMain& formMain() { return *m_formMain; }
    TFormOption& formOption() { return *m_formOption; }
    SensorLink& sensors() { return *m_sensors; }
    SettingsModel& settings() { return m_settings; }
    ReadingState& reading() { return m_reading; }
    FrameProcessor& processor() { return m_processor; }
    TFormReport& formReport() { return *m_formReport; }
    NetworkRelay& relay() { return *m_relay; }
    TFormHistory& formHistory() { return *m_formHistory; }
    HistoryStore& history() { return *m_history; }

    // SensorLinkHost
    QString titleBase() const override;
    void setCaption(const QString& caption) override;
    void setDeviceLabel(const QString& label) override;
    void setXorTable(const XorTable& table) override;
    bool correctionActive() const override;
    void setUsbNumberList(const QString& crlfList) override;
    bool deviceCountMessagesOn() const override;
    QWidget* mainWindow() const override;

private:
    ProgramSeams m_seams;
    ReadingState m_reading;
    SettingsModel m_settings;
    ProgramOutputs m_outputs;  // the log and the relay
    FrameProcessor m_processor;
    std::unique_ptr<NetworkRelay> m_relay;
    std::unique_ptr<MqttFeed> m_mqtt;  // readings to a broker, when the settings file asks
    std::unique_ptr<ReportHost> m_reportHost;
    std::unique_ptr<ReportLog> m_log;
    std::unique_ptr<HistoryStore> m_history;
    std::unique_ptr<HistoryRecorder> m_historyRecorder;
    std::unique_ptr<SaveFileDialogService> m_ownSaveDialog;

    std::unique_ptr<SensorLink> m_sensors;
    std::unique_ptr<TFormMain> m_formMain;
    std::unique_ptr<TFormOption> m_formOption;
    std::unique_ptr<TFormReport> m_formReport;
    std::unique_ptr<ProgramOptionPorts> m_optionPorts;
    std::unique_ptr<TFormHistory> m_formHistory;
};

}  // namespace co2

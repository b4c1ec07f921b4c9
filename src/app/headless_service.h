#pragma once

#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "app/descriptor_reserve.h"
#include "app/error_boxes.h"
#include "app/journal_messages.h"
#include "app/metrics_endpoint.h"
#include "app/mqtt_feed.h"
#include "app/network_relay.h"
#include "app/program_outputs.h"
#include "core/frame_processor.h"
#include "core/reading_state.h"
#include "log/report_log.h"
#include "sensor/sensor_link_host.h"
#include "settings/settings_model.h"

namespace co2 {

class Clock;
class HidBackend;
class SensorLink;
class UserLocale;

// What the service is started with.
struct HeadlessSeams {
    const Clock* clock = nullptr;
    const UserLocale* locale = nullptr;
    std::unique_ptr<HidBackend> backend;
    QString programPath;    // the executable; the settings file lives beside it
    QStringList arguments;  // without the program name
    QHostAddress relayListenAddress{QHostAddress::Any};
};

// The program without a window: the sensor link, the frame processor, the
// log with its scheduled save and the relay server, run as the main window
// runs them from its first activation to its orderly shutdown. Messages
// the window would show in a box go to stderr for the service manager's log.
// Needs a QCoreApplication only.
class HeadlessService final : public QObject, public SensorLinkHost, public LogEnvironment {
    Q_OBJECT
public:
    explicit HeadlessService(HeadlessSeams seams, QObject* parent = nullptr);
    ~HeadlessService() override;

    // Reads the arguments and the settings, opens the input and the relay.
    void start();
    // Reads the settings file again and reopens the ports (SIGHUP).
    void reload();
    // The shutdown order of the main window: the log's save first, then the
    // relay, the sensor, the settings. Emits finished once.
    void stop();

    ReadingState& reading() { return m_reading; }
    ReportLog& log() { return *m_log; }
    QString settingsFile() const { return m_settingsFile; }
    const MqttFeed& mqtt() const { return m_mqtt; }
    const MetricsEndpoint& metricsEndpoint() const { return m_metrics; }

    // SensorLinkHost
    QString titleBase() const override;
    void setCaption(const QString& caption) override;
    void setDeviceLabel(const QString& label) override;
    void setXorTable(const XorTable& table) override;
    bool correctionActive() const override;
    void setUsbNumberList(const QString&) override {}
    bool deviceCountMessagesOn() const override;
    QWidget* mainWindow() const override { return nullptr; }

signals:
    void finished();

private:
    // LogEnvironment
    int maxRecords() const override;
    bool celsiusBox() const override;
    QString dateFormat() const override;
    int scheduledSaveFactor() const override { return m_scheduledSaveFactor; }
    QString saveFolder() const override;
    void setSaveFolder(const QString& folder) override;
    QString settingsFolder() const override;
    QString deviceLabel() const override { return m_deviceLabel; }
    XorTable xorTable() const override { return m_processor.xorTable(); }

    void readCommandLine();
    void loadSettings();
    // Opens the ports, then runs a reload asked for meanwhile.
    void openPorts(bool resetLog);
    void openPortsOnce(bool resetLog);
    void reopenPorts();
    void checkDataTimeout();
    void frameArrived(const SensorFrame& frame);
    void configureMetrics();
    MetricsSnapshot metrics() const;

    HeadlessSeams m_seams;
    DescriptorReserve m_descriptorReserve;  // for the stop's save
    JournalMessages m_messages;
    ErrorBoxes m_errorBoxes;
    ReadingState m_reading;
    SettingsModel m_settings;
    ProgramOutputs m_outputs;
    FrameProcessor m_processor;
    std::unique_ptr<NetworkRelay> m_relay;
    std::unique_ptr<ReportLog> m_log;
    std::unique_ptr<SensorLink> m_sensors;
    MqttFeed m_mqtt;
    MetricsEndpoint m_metrics;
    MetricsSettings m_metricsSettings;
    bool m_metricsListening = false;
    quint64 m_framesReceived = 0;
    quint64 m_framesInvalid = 0;
    QTimer m_timer1;

    QString m_settingsFile;
    QString m_caption;
    QString m_deviceLabel;
    int m_scheduledSaveFactor = 0;
    bool m_opening = false;
    bool m_reloadPending = false;  // a reload was asked for while the ports were being opened
    bool m_stopped = false;
};

}  // namespace co2

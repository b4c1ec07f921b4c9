#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "mqtt/mqtt_publishing.h"

struct mosquitto;

namespace co2 {

// Keeps one connection to a broker on a thread of its own and publishes
// what it is given. Publishing never blocks the caller and never grows
// memory without bound: messages wait in a bounded queue (the oldest go
// first when it is full, and are counted), the connection is retried with a
// growing pause, and a failure is reported once until it changes. After a
// (re)connect only the newest waiting reading goes out: older ones would
// all arrive at once and be stamped with the time they arrived.
// The availability topic says "online" while readings flow and "offline"
// once the sensor falls silent; the broker's last will says "offline" if
// the program dies. The discovery messages go out before the first reading.
class MqttPublisher final : public MqttPublishing {
public:
    static constexpr std::size_t QueueLimit = 10000;  // messages waiting for the broker
    static constexpr int InFlightLimit = 100;         // handed to the client, not yet acknowledged
    static constexpr int FirstRetryMs = 1000;
    static constexpr int LongestRetryMs = 60000;
    // A connect, from its start to the broker's answer, is given up after
    // this: the client library itself would wait as long as the socket stays
    // open.
    static constexpr int ConnectTimeoutMs = 10000;

    MqttPublisher(MqttSettings settings, QString sensorId, MqttDevice device, QObject* context, MqttReport report,
                  int connectTimeoutMs = ConnectTimeoutMs);
    // Hands over what is queued for up to a second, says "offline" (or
    // forgets the device, after Retire) and disconnects.
    ~MqttPublisher() override;
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    void PublishReading(const MqttReading& reading) override;
    void SetDevice(const MqttDevice& device) override;
    void SensorSilent() override;
    void Retire() override;

    bool connected() const override { return m_connected; }
    quint64 published() const override { return m_published; }
    quint64 dropped() const override { return m_dropped; }
    const QString& sensorId() const override { return m_sensorId; }

private:
    void run();
    bool makeClient();
    bool connectOnce();
    void onConnect(int rc);
    void onDisconnect(int rc);
    void onPublish();
    enum class HandOver { Taken, NotNow, Refused };
    HandOver handOver(const MqttMessage& message);
    void enqueue(MqttMessage message);
    void sendQueued();
    void sendDiscovery();
    void sendAvailability();
    void keepNewestReadingOnly();
    void endOrderly();
    void tell(const QString& text, bool error);
    bool waitOrStop(int ms);

    const MqttSettings m_settings;
    const QString m_sensorId;
    const int m_connectTimeoutMs;
    QObject* m_context;  // outlives the publisher
    MqttReport m_report;
    QByteArray m_password;
    bool m_passwordUsable = true;

    mosquitto* m_mosq = nullptr;
    std::thread m_thread;
    std::mutex m_mutex;  // guards what follows up to m_stop
    std::condition_variable m_wake;
    std::deque<MqttMessage> m_queue;
    MqttDevice m_device;
    bool m_described = false;  // a reading was taken: the device may be announced
    bool m_deviceChanged = false;
    bool m_live = false;  // readings flow
    bool m_retired = false;
    bool m_stop = false;

    std::atomic<bool> m_connected{false};
    std::atomic<quint64> m_published{0};
    std::atomic<quint64> m_dropped{0};
    // Touched on the publisher's thread only.
    int m_inFlight = 0;
    bool m_connackPending = false;
    bool m_answered = false;         // the broker answered the connect, yes or no
    bool m_discoverySent = false;    // in this connection
    std::optional<bool> m_liveSaid;  // what this connection said last
    std::chrono::steady_clock::time_point m_connectStarted;
    std::vector<QString> m_refusedTopics;  // told already
    quint64 m_droppedTold = 0;
    QString m_lastReport;
};

}  // namespace co2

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

#include "mqtt/mqtt_messages.h"
#include "settings/mqtt_settings.h"

struct mosquitto;

namespace co2 {

// What the publisher has to say, told on the thread of its context object:
// a line of text and whether it is an error.
using MqttReport = std::function<void(const QString& text, bool error)>;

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
class MqttPublisher {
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
    ~MqttPublisher();
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    // Also says "online" again after SensorSilent.
    void PublishReading(const MqttReading& reading);
    // What the discovery messages say; sent again when it changes.
    void SetDevice(const MqttDevice& device);
    // No reading has come for the data time-out: "offline" until the next.
    void SensorSilent();
    // This sensor id is not used any more: at the end its retained messages
    // are cleared, so that no ghost device stays behind.
    void Retire();

    bool connected() const { return m_connected; }
    quint64 published() const { return m_published; }  // acknowledged by the broker
    quint64 dropped() const { return m_dropped; }
    const QString& sensorId() const { return m_sensorId; }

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

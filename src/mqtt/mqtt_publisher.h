#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "mqtt/mqtt_messages.h"
#include "mqtt/mqtt_settings.h"

struct mosquitto;

namespace co2 {

// What the publisher has to say, told on the thread of its context object:
// a line of text and whether it is an error.
using MqttReport = std::function<void(const QString& text, bool error)>;

// Keeps one connection to a broker on a thread of its own and publishes
// what it is given. Publishing never blocks the caller and never grows
// memory without bound: messages wait in a bounded queue while the broker
// is away (the oldest go first when it is full, and are counted), the
// connection is retried with a growing pause, and a failure is reported
// once until it changes. The availability topic says "online" while
// connected; the broker's last will says "offline" if the program dies.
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

    MqttPublisher(MqttSettings settings, QString sensorId, QObject* context, MqttReport report,
                  int connectTimeoutMs = ConnectTimeoutMs);
    // Says "offline", hands over what is queued for up to a second, and disconnects.
    ~MqttPublisher();
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    void PublishReading(const MqttReading& reading);
    // The label and unit the discovery messages carry; sent again when they change.
    void SetDevice(const QString& label, bool celsius);

    bool connected() const { return m_connected; }
    quint64 published() const { return m_published; }  // acknowledged by the broker
    quint64 dropped() const { return m_dropped; }
    const QString& sensorId() const { return m_sensorId; }

private:
    void run();
    bool connectOnce();
    void onConnect(int rc);
    void onDisconnect(int rc);
    void onPublish();
    enum class HandOver { Taken, NotNow, Refused };
    HandOver handOver(const MqttMessage& message);
    void enqueue(MqttMessage message);
    void sendQueued();
    void sendDiscovery();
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
    QString m_label;
    bool m_celsius = true;
    bool m_deviceChanged = false;
    bool m_stop = false;

    std::atomic<bool> m_connected{false};
    std::atomic<quint64> m_published{0};
    std::atomic<quint64> m_dropped{0};
    // Touched on the publisher's thread only.
    int m_inFlight = 0;
    bool m_connackPending = false;
    bool m_answered = false;  // the broker answered the connect, yes or no
    std::chrono::steady_clock::time_point m_connectStarted;
    std::vector<QString> m_refusedTopics;  // told already
    quint64 m_droppedTold = 0;
    QString m_lastReport;
};

}  // namespace co2

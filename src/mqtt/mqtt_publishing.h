#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

#include "mqtt/mqtt_messages.h"
#include "settings/mqtt_settings.h"

class QObject;

namespace co2 {

// What the publisher has to say, told on the thread of its context object:
// a line of text and whether it is an error.
using MqttReport = std::function<void(const QString& text, bool error)>;

// What the program asks of the MQTT publisher. The publisher itself, with
// the client library and its TLS, is in the MQTT module (libco2mqtt.so),
// loaded only when a settings file enables MQTT.
class MqttPublishing {
public:
    virtual ~MqttPublishing() = default;
    // Also says "online" again after SensorSilent.
    virtual void PublishReading(const MqttReading& reading) = 0;
    // What the discovery messages say; sent again when it changes.
    virtual void SetDevice(const MqttDevice& device) = 0;
    // No reading has come for the data time-out: "offline" until the next.
    virtual void SensorSilent() = 0;
    // This sensor id is not used any more: at the end its retained messages
    // are cleared, so that no ghost device stays behind.
    virtual void Retire() = 0;

    virtual bool connected() const = 0;
    virtual quint64 published() const = 0;  // acknowledged by the broker
    virtual quint64 dropped() const = 0;
    virtual const QString& sensorId() const = 0;
};

// What a publisher is made with.
struct MqttPublisherStart {
    MqttSettings settings;
    QString sensorId;
    MqttDevice device;
    QObject* context = nullptr;  // outlives the publisher
    MqttReport report;
};

// The MQTT module's file and its one entry: it makes a publisher, which the
// caller owns. The entry's name changes whenever this interface does.
inline constexpr char MqttModuleFile[] = "libco2mqtt.so";
inline constexpr char MqttModuleEntryName[] = "co2_make_mqtt_publisher_v1";
using MqttModuleEntry = MqttPublishing* (*)(MqttPublisherStart* start);

}  // namespace co2

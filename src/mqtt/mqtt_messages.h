#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace co2 {

struct MqttSettings;

// One CO2 reading as it is published.
struct MqttReading {
    double co2 = 0;
    std::optional<double> temperature;  // none while no good temperature is known
    std::optional<double> humidity;     // percent; none while no good humidity is known
    bool celsius = true;
    QDateTime time;
    QString label;  // the sensor's device label
    int usbNumber = 0;
};

struct MqttMessage {
    QString topic;
    QByteArray payload;
    bool retain = false;
};

// What the discovery messages say of the device. Home automation keys its
// entities by these, so none of them may change while the settings do not:
// the name and unit are known before the first message.
struct MqttDevice {
    QString name;   // what the dashboard calls the device
    QString label;  // the sensor's own description; empty while unknown
    bool celsius = true;
    int expireAfterSeconds = 0;  // a state older than this is no longer shown; 0: never
    // The sensor has reported a humidity: its entity is announced from then on.
    bool humidity = false;

    bool operator==(const MqttDevice&) const = default;
};

// The settings file of a program started without a name for one.
inline constexpr char DefaultSettingsName[] = "co2monitor";

// The settings file's name as sensor ids take it: without its folder and
// its ".ini"; DefaultSettingsName when there is no file.
QString MqttSettingsName(const QString& settingsFile);

// The sensor's name in topics: the configured id, else the host name, the
// settings file's name when it is not the default one (two services on one
// machine are then told apart), and the USB number; only letters, digits,
// "-" and "_".
QString MqttSensorId(const MqttSettings& settings, const QString& hostName, int usbNumber,
                     const QString& settingsName = QString::fromLatin1(DefaultSettingsName));
// The configured device name, else one made of the sensor id.
QString MqttDeviceName(const MqttSettings& settings, const QString& sensorId);

QString ReadingTopic(const MqttSettings& settings, const QString& sensorId);
QString AvailabilityTopic(const MqttSettings& settings, const QString& sensorId);

// {"co2":…,"label":…,"temperature":…,"time":"ISO 8601 with offset","unit":…,"usb":…};
// "temperature" is left out while none is known, and so is "humidity" (in
// percent, after "co2"), which only the model with humidity sends.
QByteArray ReadingPayload(const MqttReading& reading);
// The time with its offset from UTC, to the second: 2026-12-15T09:30:00+09:00.
QString IsoTimeWithOffset(const QDateTime& time);

// The discovery messages that make one device with a CO2 and a temperature
// sensor out of this sensor; retained, so a system that starts later sees them.
std::vector<MqttMessage> DiscoveryMessages(const MqttSettings& settings, const QString& sensorId,
                                           const MqttDevice& device);
// Empty retained messages on the topics a sensor id announced: the broker
// forgets them, and home automation removes the device.
std::vector<MqttMessage> ForgetMessages(const MqttSettings& settings, const QString& sensorId);

}  // namespace co2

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

// The sensor's name in topics: the configured id, else the host name and the
// USB number; only letters, digits, "-" and "_".
QString MqttSensorId(const MqttSettings& settings, const QString& hostName, int usbNumber);

QString ReadingTopic(const MqttSettings& settings, const QString& sensorId);
QString AvailabilityTopic(const MqttSettings& settings, const QString& sensorId);

// {"co2":…,"label":…,"temperature":…,"time":"ISO 8601 with offset","unit":…,"usb":…}
QByteArray ReadingPayload(const MqttReading& reading);
// The time with its offset from UTC, to the second: 2026-12-15T09:30:00+09:00.
QString IsoTimeWithOffset(const QDateTime& time);

// The discovery messages that make one device with a CO2 and a temperature
// sensor out of this sensor; retained, so a system that starts later sees them.
std::vector<MqttMessage> DiscoveryMessages(const MqttSettings& settings, const QString& sensorId, const QString& label,
                                           bool celsius);

}  // namespace co2

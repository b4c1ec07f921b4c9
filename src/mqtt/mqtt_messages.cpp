/*
 * Builds the topics and JSON payloads for an MQTT broker without sending anything. The sensor id
 * comes first: each topic is put together from a prefix and that id, and the discovery messages
 * point back to the same reading and availability topics. The functions keep no state between
 * calls. The JSON keys written for a reading are the ones the discovery templates look up, so the
 * two must change together.
 */
#include "mqtt/mqtt_messages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "mqtt/mqtt_settings.h"

namespace co2 {

namespace {

// Keeps ASCII letters, digits and "-"; the rest becomes "_", which rules out "/", "+" and "#", the
// characters with a meaning of their own in MQTT topics. "Büro 2" gives "B_ro_2".
QString topicSafe(const QString& text)
{
    QString out;
    for (const QChar c : text)
        out += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') ? c : QLatin1Char('_');
    return out;
}

QString unitText(bool celsius)
{
    return celsius ? QStringLiteral("°C") : QStringLiteral("°F");
}

}  // namespace

QString MqttSensorId(const MqttSettings& settings, const QString& hostName, int usbNumber)
{
    // An id of blanks counts as none. Host "lab.pc" with USB number 1 then gives "lab_pc_usb1".
    if (!settings.SensorId.trimmed().isEmpty())
        return topicSafe(settings.SensorId.trimmed());
    return topicSafe(hostName) + QStringLiteral("_usb") + QString::number(usbNumber);
}

QString ReadingTopic(const MqttSettings& settings, const QString& sensorId)
{
    return settings.TopicPrefix + QLatin1Char('/') + sensorId + QStringLiteral("/reading");
}

QString AvailabilityTopic(const MqttSettings& settings, const QString& sensorId)
{
    return settings.TopicPrefix + QLatin1Char('/') + sensorId + QStringLiteral("/availability");
}

QString IsoTimeWithOffset(const QDateTime& time)
{
    const QDateTime withOffset = time.toOffsetFromUtc(time.offsetFromUtc());
    QString text = withOffset.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const int offset = withOffset.offsetFromUtc();
    // The sign is taken from the whole offset, not from the hours: -1800 s gives 30 minutes and
    // "-00:30", where the hours alone would lose the minus.
    const int minutes = std::abs(offset) / 60;
    text += QStringLiteral("%1%2:%3")
                .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return text;
}

QByteArray ReadingPayload(const MqttReading& reading)
{
    QJsonObject o;
    o.insert(QStringLiteral("co2"), reading.co2);
    // Without a temperature the key stays in the object as null, so a template that reads it still
    // finds it.
    if (reading.temperature)
        o.insert(QStringLiteral("temperature"), *reading.temperature);
    else
        o.insert(QStringLiteral("temperature"), QJsonValue::Null);
    o.insert(QStringLiteral("unit"), unitText(reading.celsius));
    o.insert(QStringLiteral("time"), IsoTimeWithOffset(reading.time));
    o.insert(QStringLiteral("label"), reading.label);
    o.insert(QStringLiteral("usb"), reading.usbNumber);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::vector<MqttMessage> DiscoveryMessages(const MqttSettings& settings, const QString& sensorId, const QString& label,
                                           bool celsius)
{
    QJsonObject device;
    // Both entities carry this same identifier, which is what joins them into one device.
    device.insert(QStringLiteral("identifiers"), QJsonArray{QStringLiteral("co2monitor_") + sensorId});
    device.insert(QStringLiteral("name"), QStringLiteral("CO2 monitor ") + (label.isEmpty() ? sensorId : label));
    device.insert(QStringLiteral("model"), QStringLiteral("USB CO2 sensor"));
    device.insert(QStringLiteral("sw_version"), QString::fromLatin1(PROJECT_VERSION_TEXT));

    const auto entity = [&](const QString& key, const QString& name, const QString& deviceClass, const QString& unit) {
        QJsonObject o;
        o.insert(QStringLiteral("name"), name);
        o.insert(QStringLiteral("unique_id"), QStringLiteral("co2monitor_") + sensorId + QLatin1Char('_') + key);
        o.insert(QStringLiteral("device_class"), deviceClass);
        o.insert(QStringLiteral("unit_of_measurement"), unit);
        o.insert(QStringLiteral("state_class"), QStringLiteral("measurement"));
        o.insert(QStringLiteral("state_topic"), ReadingTopic(settings, sensorId));
        // The key "co2" gives {{ value_json.co2 }}, so a key passed here must be a name that
        // ReadingPayload writes.
        o.insert(QStringLiteral("value_template"), QStringLiteral("{{ value_json.%1 }}").arg(key));
        o.insert(QStringLiteral("availability_topic"), AvailabilityTopic(settings, sensorId));
        o.insert(QStringLiteral("device"), device);
        return MqttMessage{settings.DiscoveryPrefix + QStringLiteral("/sensor/co2monitor_") + sensorId
                               + QLatin1Char('/') + key + QStringLiteral("/config"),
                           QJsonDocument(o).toJson(QJsonDocument::Compact), true};
    };
    return {
        entity(QStringLiteral("co2"), QStringLiteral("CO2"), QStringLiteral("carbon_dioxide"), QStringLiteral("ppm")),
        entity(QStringLiteral("temperature"), QStringLiteral("Temperature"), QStringLiteral("temperature"),
               unitText(celsius))};
}

}  // namespace co2

/*
 * Builds the MQTT topics and JSON payloads for the sensor's readings, its Home Assistant discovery
 * and the removal of both, and returns them without sending anything. The sensor id comes first:
 * it goes into every topic and into the unique ids, so one id has to serve readings, discovery and
 * removal alike. Discovery messages point at the topics the readings use and pick values out of
 * the payload by key. The functions share no changing state.
 */
#include "mqtt/mqtt_messages.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "settings/mqtt_settings.h"

namespace co2 {

namespace {

// Replaces each character other than an ASCII letter, digit or hyphen with an underscore, so the
// MQTT separator "/" and the wildcards "+" and "#" cannot get in. "Büro 2" becomes "B_ro_2".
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

QString MqttSettingsName(const QString& settingsFile)
{
    // Only the last suffix is cut: "/home/lab.east.ini" gives "lab.east".
    return settingsFile.isEmpty() ? QString::fromLatin1(DefaultSettingsName)
                                  : QFileInfo(settingsFile).completeBaseName();
}

QString MqttSensorId(const MqttSettings& settings, const QString& hostName, int usbNumber, const QString& settingsName)
{
    // A configured id wins outright: host, settings name and USB number are then ignored. One of
    // spaces alone counts as unset.
    if (!settings.SensorId.trimmed().isEmpty())
        return topicSafe(settings.SensorId.trimmed());
    // The default file keeps the id it always had.
    const QString file = settingsName.compare(QLatin1String(DefaultSettingsName), Qt::CaseInsensitive) == 0
                             ? QString()
                             : QLatin1Char('_') + topicSafe(settingsName);
    // Host "pc.lan" with settings "Lab" and USB number 1 gives "pc_lan_Lab_usb1"; with the default
    // settings name it is "pc_lan_usb1".
    return topicSafe(hostName) + file + QStringLiteral("_usb") + QString::number(usbNumber);
}

QString MqttDeviceName(const MqttSettings& settings, const QString& sensorId)
{
    const QString configured = settings.DeviceName.trimmed();
    return configured.isEmpty() ? QStringLiteral("CO2 monitor ") + sensorId : configured;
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
    // The sign is written separately, so the division works on the magnitude: -12600 seconds gives
    // 210 minutes, written "-03:30". UTC itself comes out as "+00:00".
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
    // An unknown value leaves its key out rather than sending a zero; the discovery templates turn
    // the missing key into an unknown state.
    if (reading.temperature)
        o.insert(QStringLiteral("temperature"), *reading.temperature);
    if (reading.humidity)
        o.insert(QStringLiteral("humidity"), *reading.humidity);
    o.insert(QStringLiteral("unit"), unitText(reading.celsius));
    o.insert(QStringLiteral("time"), IsoTimeWithOffset(reading.time));
    o.insert(QStringLiteral("label"), reading.label);
    o.insert(QStringLiteral("usb"), reading.usbNumber);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

namespace {

// These keys form the discovery topics and unique ids, and removal must use the same ones to reach
// what was announced. The payload keys and value templates spell the names out themselves, so a
// rename has to cover them too.
const QString Co2Key = QStringLiteral("co2");
const QString TemperatureKey = QStringLiteral("temperature");
const QString HumidityKey = QStringLiteral("humidity");

// The sensor id goes in unchanged and must already be fit for a topic, as MqttSensorId leaves it.
QString configTopic(const MqttSettings& settings, const QString& sensorId, const QString& key)
{
    return settings.DiscoveryPrefix + QStringLiteral("/sensor/co2monitor_") + sensorId + QLatin1Char('/') + key
           + QStringLiteral("/config");
}

}  // namespace

std::vector<MqttMessage> DiscoveryMessages(const MqttSettings& settings, const QString& sensorId,
                                           const MqttDevice& device)
{
    // Every entity carries this same block, and its shared identifier is how Home Assistant groups
    // them under one device.
    QJsonObject description;
    description.insert(QStringLiteral("identifiers"), QJsonArray{QStringLiteral("co2monitor_") + sensorId});
    description.insert(QStringLiteral("name"), device.name);
    description.insert(QStringLiteral("model"),
                       device.label.isEmpty() ? QStringLiteral("USB CO2 sensor") : device.label);
    description.insert(QStringLiteral("sw_version"), QString::fromLatin1(PROJECT_VERSION_TEXT));

    const auto entity = [&](const QString& key, const QString& name, const QString& deviceClass, const QString& unit,
                            const QString& valueTemplate) {
        QJsonObject o;
        o.insert(QStringLiteral("name"), name);
        o.insert(QStringLiteral("unique_id"), QStringLiteral("co2monitor_") + sensorId + QLatin1Char('_') + key);
        o.insert(QStringLiteral("device_class"), deviceClass);
        o.insert(QStringLiteral("unit_of_measurement"), unit);
        o.insert(QStringLiteral("state_class"), QStringLiteral("measurement"));
        o.insert(QStringLiteral("state_topic"), ReadingTopic(settings, sensorId));
        o.insert(QStringLiteral("value_template"), valueTemplate);
        o.insert(QStringLiteral("availability_topic"), AvailabilityTopic(settings, sensorId));
        // Without this key Home Assistant does not expire the state, so zero or less switches
        // expiry off.
        if (device.expireAfterSeconds > 0)
            o.insert(QStringLiteral("expire_after"), device.expireAfterSeconds);
        o.insert(QStringLiteral("device"), description);
        return MqttMessage{configTopic(settings, sensorId, key), QJsonDocument(o).toJson(QJsonDocument::Compact), true};
    };
    // The temperature unit is fixed here, and no template reads the payload's "unit": after a
    // change of unit, discovery has to be sent again to match the readings.
    std::vector<MqttMessage> messages{entity(Co2Key, QStringLiteral("CO2"), QStringLiteral("carbon_dioxide"),
                                             QStringLiteral("ppm"), QStringLiteral("{{ value_json.co2 }}")),
                                      // A reading taken before the first temperature has none: the
                                      // rendered "None" is Home Assistant's word for an unknown state.
                                      entity(TemperatureKey, QStringLiteral("Temperature"),
                                             QStringLiteral("temperature"), unitText(device.celsius),
                                             QStringLiteral("{{ value_json.temperature | default(none) }}"))};
    if (device.humidity)
        messages.push_back(entity(HumidityKey, QStringLiteral("Humidity"), QStringLiteral("humidity"),
                                  QStringLiteral("%"), QStringLiteral("{{ value_json.humidity | default(none) }}")));
    return messages;
}

std::vector<MqttMessage> ForgetMessages(const MqttSettings& settings, const QString& sensorId)
{
    std::vector<MqttMessage> messages;
    // An empty retained message makes a broker discard the one it holds, and an empty discovery
    // config removes the entity. Humidity is included unconditionally, since it may have been
    // announced earlier.
    for (const QString& topic :
         {configTopic(settings, sensorId, Co2Key), configTopic(settings, sensorId, TemperatureKey),
          configTopic(settings, sensorId, HumidityKey), AvailabilityTopic(settings, sensorId),
          ReadingTopic(settings, sensorId)})
        messages.push_back(MqttMessage{topic, QByteArray(), true});
    return messages;
}

}  // namespace co2

/*
 * Turns a snapshot into text, with a HELP line, a TYPE line and a sample for each metric. A
 * reading without a value is left out whole, so that it is not mistaken for a measured 0, while
 * the counters and the number of relay clients are written even at zero.
 */
#include "service/metrics_page.h"

namespace co2 {

namespace {

// The texts go in unescaped, so a help text must hold no line break or backslash.
void metric(QByteArray& out, const char* name, const char* type, const char* help, const QByteArray& value)
{
    out += QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n' + name + ' ' + value
           + '\n';
}

}  // namespace

QByteArray MetricsText(const MetricsSnapshot& m)
{
    QByteArray out;
    if (m.co2Ppm)
        metric(out, "co2monitor_co2_ppm", "gauge", "The last CO2 reading in ppm.", QByteArray::number(*m.co2Ppm));
    if (m.temperatureCelsius)
        metric(out, "co2monitor_temperature_celsius", "gauge", "The last temperature reading in degrees Celsius.",
               QByteArray::number(*m.temperatureCelsius, 'g', 10));
    // A ratio from 0 to 1, as the collectors' conventions want it, not percent.
    if (m.humidityHundredths)
        metric(out, "co2monitor_relative_humidity_ratio", "gauge", "The last relative humidity reading, from 0 to 1.",
               QByteArray::number(*m.humidityHundredths / 10000.0, 'g', 10));
    // Three decimals keep the milliseconds: 1700000000123 becomes 1700000000.123. The ten
    // significant digits used for the readings above would cut it to whole seconds.
    if (m.lastReadingMsecsSinceEpoch)
        metric(out, "co2monitor_last_reading_timestamp_seconds", "gauge",
               "When the last CO2 reading came, in seconds since 1970.",
               QByteArray::number(double(*m.lastReadingMsecsSinceEpoch) / 1000.0, 'f', 3));
    metric(out, "co2monitor_frames_received_total", "counter", "Frames received from the sensor or a relay.",
           QByteArray::number(m.framesReceived));
    metric(out, "co2monitor_frames_invalid_total", "counter", "Frames that were not valid even descrambled.",
           QByteArray::number(m.framesInvalid));
    metric(out, "co2monitor_relay_clients", "gauge", "Clients of the relay server.",
           QByteArray::number(m.relayClients));
    metric(out, "co2monitor_mqtt_published_total", "counter", "MQTT messages the broker acknowledged.",
           QByteArray::number(m.mqttPublished));
    metric(out, "co2monitor_mqtt_dropped_total", "counter", "MQTT messages dropped while the broker was away.",
           QByteArray::number(m.mqttDropped));
    return out;
}

}  // namespace co2

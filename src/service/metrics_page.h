#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

namespace co2 {

// What the metrics page reports, gathered at each request.
struct MetricsSnapshot {
    std::optional<int> co2Ppm;
    // In degrees Celsius whatever unit the display shows, so that a
    // switch of the display unit neither splits the series nor breaks an
    // alert.
    std::optional<double> temperatureCelsius;
    // Relative humidity in hundredths of a percent, from the model that has it.
    std::optional<int> humidityHundredths;
    // When the last CO2 reading came, in milliseconds since 1970 (UTC).
    std::optional<qint64> lastReadingMsecsSinceEpoch;
    quint64 framesReceived = 0;
    quint64 framesInvalid = 0;
    int relayClients = 0;
    quint64 mqttPublished = 0;
    quint64 mqttDropped = 0;
};

// The page in the text format of time-series collectors (version 0.0.4).
QByteArray MetricsText(const MetricsSnapshot& snapshot);

}  // namespace co2

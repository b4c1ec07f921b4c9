#pragma once

#include <QString>

namespace co2 {

class ProfileFile;

// The [Metrics] section of the settings file: a text endpoint for time-series
// collectors, on loopback unless Address says otherwise.
struct MetricsSettings {
    bool Enable = false;
    int Port = 9464;
    QString Address = QStringLiteral("127.0.0.1");
    QString PortError;  // a Port that is no port 1..65535: why nothing listens

    bool operator==(const MetricsSettings&) const = default;
};

MetricsSettings ReadMetricsSettings(const ProfileFile& profile);

}  // namespace co2

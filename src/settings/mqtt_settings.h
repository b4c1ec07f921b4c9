#pragma once

#include <QString>
#include <QStringList>

namespace co2 {

class ProfileFile;

// The [MQTT] section of the settings file. It is only read: the option
// dialog does not show it, and a file without it behaves as before.
struct MqttSettings {
    bool Enable = false;
    QString Host = QStringLiteral("localhost");
    int Port = 1883;
    QString PortError;     // a Port that is no port 1..65535: why nothing is published
    QString TLSCAFile;     // empty: no TLS
    QString Username;      // empty: no login
    QString PasswordFile;  // the password's only home; readable by its owner alone
    QString TopicPrefix = QStringLiteral("co2monitor");
    bool Retain = false;
    bool Discovery = true;
    QString DiscoveryPrefix = QStringLiteral("homeassistant");
    QString SensorId;    // empty: the host name and the USB number
    QString DeviceName;  // empty: "CO2 monitor " and the sensor id
    // What could not be used as written, one line each for the journal; the
    // value in effect is the default or the cleaned text the line names.
    QStringList Problems;

    bool operator==(const MqttSettings&) const = default;
};

MqttSettings ReadMqttSettings(const ProfileFile& profile);

}  // namespace co2

#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "mqtt/mqtt_publishing.h"

namespace co2 {

class SettingsModel;
struct ReadingState;

// Feeds the readings to an MQTT broker when the settings file's [MQTT]
// section asks for it. Its messages go to stderr, never to a box: a broker
// that is away must not stand between the user and the monitor. The
// publisher comes from the MQTT module, loaded when MQTT is first enabled;
// without the module the feed says why, once, and the rest runs on.
class MqttFeed {
public:
    // Made on the GUI thread: the publisher's reports are told there.
    explicit MqttFeed(const SettingsModel& settings);
    ~MqttFeed();
    MqttFeed(const MqttFeed&) = delete;
    MqttFeed& operator=(const MqttFeed&) = delete;

    // Takes the [MQTT] section as read from the settings file of that name
    // (see MqttSettingsName); starts, restarts or stops the publisher when
    // the section or the sensor changed.
    void Configure(const MqttSettings& wanted, const QString& settingsName);
    void Stop();
    // One CO2 reading has been taken; the device label is its model.
    void ReadingTaken(const ReadingState& reading);
    // No reading came for the data time-out.
    void SensorSilent();

    const MqttPublishing* publisher() const { return m_publisher.get(); }

private:
    MqttDevice device(const QString& sensorId, const QString& label) const;
    // The module's entry, loaded at the first call; none when it cannot be.
    MqttModuleEntry moduleEntry();

    const SettingsModel& m_settings;
    MqttModuleEntry m_entry = nullptr;
    QString m_moduleError;  // why the module could not be loaded
    QObject m_context;      // before the publisher: it must outlive it
    MqttSettings m_current;
    int m_usbNumber = -1;
    QString m_settingsName;
    std::unique_ptr<MqttPublishing> m_publisher;
};

}  // namespace co2

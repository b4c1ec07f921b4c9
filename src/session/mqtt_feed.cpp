/*
 * Publishes CO2 readings over MQTT through a publisher object made by a loadable module. Configure
 * decides whether that object stays, is replaced or goes; ReadingTaken and SensorSilent pass
 * events on to it and do nothing while there is none. The settings last taken are kept beside it,
 * for the next comparison and for describing the device.
 */
#include "session/mqtt_feed.h"

#include <QHostInfo>

#include "core/loadable_module.h"
#include "core/reading_state.h"
#include "session/data_timeout.h"
#include "session/journal_line.h"
#include "settings/settings_model.h"

namespace co2 {

MqttFeed::MqttFeed(const SettingsModel& settings) : m_settings(settings)
{}

MqttFeed::~MqttFeed() = default;

void MqttFeed::Configure(const MqttSettings& wanted, const QString& settingsName)
{
    const int usbNumber = m_settings.settings().InEffect.UsbNumber;
    const bool same = wanted == m_current && usbNumber == m_usbNumber && settingsName == m_settingsName;
    // Unchanged settings end here only while a publisher exists; after Stop(), or a start that
    // failed, the same settings try again, without repeating the journal lines.
    if (m_publisher && same)
        return;
    const QString sensorId = MqttSensorId(wanted, QHostInfo::localHostName(), usbNumber, settingsName);
    // Another id, or other prefixes, would leave the old device behind in
    // home automation for good; a feed switched off leaves it "offline".
    if (m_publisher && wanted.Enable
        && (sensorId != m_publisher->sensorId() || wanted.TopicPrefix != m_current.TopicPrefix
            || wanted.DiscoveryPrefix != m_current.DiscoveryPrefix || !wanted.Discovery))
        m_publisher->Retire();
    m_publisher.reset();
    // Set before device() runs below, which builds the device name from m_current.
    m_current = wanted;
    m_usbNumber = usbNumber;
    m_settingsName = settingsName;
    if (!wanted.Enable)
        return;
    // Told when the section changes, not at every reload or reopening.
    if (!same) {
        for (const QString& problem : wanted.Problems)
            JournalLine(JournalPriority::Error, problem);
        if (!wanted.PortError.isEmpty())
            JournalLine(JournalPriority::Error, wanted.PortError);
    }
    if (!wanted.PortError.isEmpty())
        return;
    const MqttModuleEntry make = moduleEntry();
    if (!make) {
        if (!same)
            JournalLine(
                JournalPriority::Error,
                QStringLiteral("MQTT: cannot load the MQTT module: %1; no reading is published").arg(m_moduleError));
        return;
    }
    MqttPublisherStart start{wanted, sensorId, device(sensorId, QString()), &m_context,
                             [](const QString& text, bool error) {
                                 JournalLine(error ? JournalPriority::Error : JournalPriority::Info, text);
                             }};
    m_publisher.reset(make(&start));
}

MqttModuleEntry MqttFeed::moduleEntry()
{
    // A loaded entry or a non-empty error settles the matter, so a failed load is not tried again
    // for the life of this object.
    if (!m_entry && m_moduleError.isEmpty()) {
        const ModuleEntry entry = LoadModuleEntry(QString::fromLatin1(MqttModuleFile), MqttModuleEntryName);
        m_entry = reinterpret_cast<MqttModuleEntry>(entry.address);
        m_moduleError = entry.error;
    }
    return m_entry;
}

// The time-out is rounded up to whole seconds before doubling: 90500 ms gives 91 s, so 182 s. The
// sum is done in 64 bits and capped at 2^30, which keeps the cast to int in range.
MqttDevice MqttFeed::device(const QString& sensorId, const QString& label) const
{
    MqttDevice d;
    d.name = MqttDeviceName(m_current, sensorId);
    d.label = label;
    d.celsius = m_settings.settings().InEffect.Celsius;
    // Twice the data time-out: past it the program itself has said
    // "offline", unless it is hung.
    d.expireAfterSeconds = int(std::min<std::uint64_t>(
        2 * ((std::uint64_t(DataTimeoutMs(m_settings.settings().Option.RetryTime)) + 999) / 1000), 1u << 30));
    return d;
}

void MqttFeed::Stop()
{
    m_publisher.reset();
}

void MqttFeed::ReadingTaken(const ReadingState& reading)
{
    if (!m_publisher)
        return;
    // Temperature or humidity alone publishes nothing.
    if (!reading.Co2Ppm)
        return;
    MqttReading r;
    r.co2 = *reading.Co2Ppm;
    // Tenths to units: 235 becomes 23.5. Without a value the field keeps its default.
    if (reading.TempTenths)
        r.temperature = *reading.TempTenths / 10.0;
    if (reading.HumidityHundredths)
        r.humidity = *reading.HumidityHundredths / 100.0;
    r.celsius = m_settings.settings().InEffect.Celsius;
    r.time = reading.Co2Time;
    r.label = reading.DeviceLabel;
    r.usbNumber = m_usbNumber;
    MqttDevice d = device(m_publisher->sensorId(), reading.DeviceLabel);
    d.humidity = reading.HumiditySeen;
    // Described anew for each reading: the publisher started with an empty label, and label,
    // humidity and unit can change without a Configure.
    m_publisher->SetDevice(d);
    m_publisher->PublishReading(r);
}

void MqttFeed::SensorSilent()
{
    if (m_publisher)
        m_publisher->SensorSilent();
}

}  // namespace co2

/*
 * Keeps one MQTT publisher in step with the settings file and the sensor's USB number, and passes
 * it the readings that carry a CO2 value. Configure decides whether a publisher exists;
 * ReadingTaken uses what it left and drops readings while there is none. The settings and number
 * of the last Configure are kept, so a repeated call with nothing changed leaves a running
 * publisher alone.
 */
#include "session/mqtt_feed.h"

#include <QHostInfo>

#include "core/reading_state.h"
#include "mqtt/mqtt_publisher.h"
#include "session/journal_line.h"
#include "settings/settings_model.h"

namespace co2 {

MqttFeed::MqttFeed(const SettingsModel& settings) : m_settings(settings)
{}

MqttFeed::~MqttFeed() = default;

void MqttFeed::Configure(const QString& settingsFile)
{
    const MqttSettings wanted = settingsFile.isEmpty() ? MqttSettings() : LoadMqttSettings(settingsFile);
    const int usbNumber = m_settings.settings().InEffect.UsbNumber;
    const bool same = wanted == m_current && usbNumber == m_usbNumber;
    // Without a publisher the work goes on even when nothing changed, so a call after Stop can
    // start it again.
    if (m_publisher && same)
        return;
    m_publisher.reset();
    m_current = wanted;
    m_usbNumber = usbNumber;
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
    m_publisher = std::make_unique<MqttPublisher>(wanted, MqttSensorId(wanted, QHostInfo::localHostName(), usbNumber),
                                                  &m_context, [](const QString& text, bool error) {
                                                      JournalLine(
                                                          error ? JournalPriority::Error : JournalPriority::Info, text);
                                                  });
}

void MqttFeed::Stop()
{
    m_publisher.reset();
}

void MqttFeed::ReadingTaken(const ReadingState& reading, const QString& label)
{
    if (!m_publisher)
        return;
    if (!reading.Co2Ppm)
        return;
    MqttReading r;
    r.co2 = *reading.Co2Ppm;
    // 235 tenths become 23.5; without a temperature the field keeps its default.
    if (reading.TempTenths)
        r.temperature = *reading.TempTenths / 10.0;
    r.celsius = m_settings.settings().InEffect.Celsius;
    r.time = reading.Co2Time;
    r.label = label;
    // The number the publisher's sensor id was made from, even if the setting has changed since.
    r.usbNumber = m_usbNumber;
    m_publisher->SetDevice(label, r.celsius);
    m_publisher->PublishReading(r);
}

}  // namespace co2

#pragma once

#include "session/sensor_input.h"

namespace co2 {

class SensorLink;
class SettingsModel;
class UserLocale;

// A local sensor: the one with the USB number in effect, among those the
// last scan found.
class LocalSensorInput final : public SensorInput {
    Q_OBJECT
public:
    LocalSensorInput(SensorLink& link, const SettingsModel& settings, const UserLocale& locale);

    void open(Asked asked) override;
    void close() override;
    bool isOpen() const override;

private:
    SensorLink& m_link;
    const SettingsModel& m_settings;
    const UserLocale& m_locale;
};

}  // namespace co2

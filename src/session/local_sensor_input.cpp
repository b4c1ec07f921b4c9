#include "session/local_sensor_input.h"

#include "sensor/sensor_link.h"
#include "settings/settings_model.h"

namespace co2 {

LocalSensorInput::LocalSensorInput(SensorLink& link, const SettingsModel& settings, const UserLocale& locale)
    : m_link(link), m_settings(settings), m_locale(locale)
{}

void LocalSensorInput::open(Asked asked)
{
    // A scan that found no sensor: the program does not try, and the caption
    // keeps what it said; the user's choice is tried all the same.
    if (asked == Asked::ByTheProgram && m_link.SensorCount() < 1) {
        emit failed(SensorNotFoundProblem({}, m_locale, ProblemConcern::Running));
        return;
    }
    m_link.OpenSensor(m_settings.settings().InEffect.UsbNumber);
    if (m_link.SensorOpen())
        emit opened();
    else
        emit failed(SensorNotFoundProblem(m_link.openFailureHint(), m_locale, ProblemConcern::Running));
}

void LocalSensorInput::close()
{
    m_link.CloseSensor();
}

bool LocalSensorInput::isOpen() const
{
    return m_link.SensorOpen();
}

}  // namespace co2

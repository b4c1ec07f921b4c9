/*
 * Builds the metrics record from the profile, passing the struct's initial values as the defaults
 * for its keys.
 */
#include "settings/metrics_settings.h"

#include "settings/profile_file.h"
#include "settings/section_values.h"

namespace co2 {

MetricsSettings ReadMetricsSettings(const ProfileFile& profile)
{
    const QString section = QStringLiteral("Metrics");
    MetricsSettings s;
    s.Enable = SectionFlag(profile, section, QStringLiteral("Enable"), s.Enable);
    // The argument s.Port is still the initial 9464; the result replaces it after the call.
    s.Port = SectionPort(profile, section, QStringLiteral("Port"), s.Port, s.PortError);
    s.Address = profile.value(section, QStringLiteral("Address"), s.Address);
    return s;
}

}  // namespace co2

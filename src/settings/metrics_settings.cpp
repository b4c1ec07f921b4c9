/*
 * Fills the [Metrics] record from a profile, passing a fresh record's own values in as the
 * fallbacks, so that the defaults are stated once, in the struct.
 */
#include "settings/metrics_settings.h"

#include <optional>

#include "settings/profile_file.h"
#include "settings/section_values.h"

namespace co2 {

MetricsSettings ReadMetricsSettings(const ProfileFile& profile)
{
    const QString section = QStringLiteral("Metrics");
    MetricsSettings s;
    s.Enable = SectionFlag(profile, section, QStringLiteral("Enable"), s.Enable);
    s.Port = SectionPort(profile, section, QStringLiteral("Port"), s.Port, s.PortError);
    // "Address=" with nothing after it counts as present and gives an empty text, not the default.
    s.Address = profile.value(section, QStringLiteral("Address"), s.Address);
    return s;
}

MetricsSettings LoadMetricsSettings(const QString& settingsFile)
{
    const std::optional<ProfileFile> profile = ProfileFile::read(settingsFile);
    return profile ? ReadMetricsSettings(*profile) : MetricsSettings();
}

}  // namespace co2

/*
 * Builds a WebSettings from the profile's [Web] section, handing each lookup the field's initial
 * value as its fallback.
 */
#include "settings/web_settings.h"

#include "settings/profile_file.h"
#include "settings/section_values.h"

namespace co2 {

WebSettings ReadWebSettings(const ProfileFile& profile)
{
    const QString section = QStringLiteral("Web");
    WebSettings s;
    s.Enable = SectionFlag(profile, section, QStringLiteral("Enable"), s.Enable);
    // The function returns no failure of its own; a bad port is told through PortError.
    s.Port = SectionPort(profile, section, QStringLiteral("Port"), s.Port, s.PortError);
    s.Address = profile.value(section, QStringLiteral("Address"), s.Address);
    return s;
}

}  // namespace co2

/*
 * Reads single flags and ports from a profile, where a missing key and a text that does not
 * convert are separate cases: the flag answers both with the default, the port reports the second.
 */
#include "settings/section_values.h"

#include <optional>

#include "core/tcp_port.h"
#include "settings/profile_file.h"

namespace co2 {

bool SectionFlag(const ProfileFile& profile, const QString& section, const QString& key, bool defaultValue)
{
    const std::optional<QString> text = profile.value(section, key);
    if (!text)
        return defaultValue;
    const std::optional<std::int32_t> value = ProfileInteger(*text);
    return value ? *value != 0 : defaultValue;
}

int SectionPort(const ProfileFile& profile, const QString& section, const QString& key, int defaultValue,
                QString& error)
{
    const std::optional<QString> text = profile.value(section, key);
    if (!text)
        return defaultValue;
    // Port 0 lets the system pick one: no use for a port others must know.
    const std::optional<int> port = TcpPortFromText(*text);
    // Success and a missing key leave error untouched, so a caller that tests it must pass it in
    // empty.
    if (port && *port > 0)
        return *port;
    error = QStringLiteral("%1: not a port number 1-65535: \"%2\"").arg(section, *text);
    return defaultValue;
}

}  // namespace co2

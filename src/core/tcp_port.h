#pragma once

#include <QString>
#include <optional>

namespace co2 {

// A TCP port number as the settings file and the option dialog give it: any
// integer. Only 0..65535 names a port; anything else must fail like any
// other port that cannot be opened, not wrap to the port in its low bits.
inline constexpr bool IsTcpPortNumber(int port)
{
    return port >= 0 && port <= 65535;
}

// A port as a settings file writes it: decimal ASCII digits, blanks around
// them allowed, 0..65535. Anything else ("abc", "17563.0", "0x4487",
// full-width digits, a comment after the number, nothing) is no port, so
// that it is refused aloud rather than read as something else.
inline std::optional<int> TcpPortFromText(const QString& text)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty() || digits.size() > 5)
        return std::nullopt;
    int port = 0;
    for (const QChar ch : digits) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return std::nullopt;
        port = port * 10 + (ch.unicode() - u'0');
    }
    return IsTcpPortNumber(port) ? std::optional<int>(port) : std::nullopt;
}

}  // namespace co2

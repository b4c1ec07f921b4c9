#pragma once

namespace co2 {

// A TCP port number as the settings file and the option dialog give it: any
// integer. Only 0..65535 names a port; anything else must fail like any
// other port that cannot be opened, not wrap to the port in its low bits.
inline constexpr bool IsTcpPortNumber(int port)
{
    return port >= 0 && port <= 65535;
}

}  // namespace co2

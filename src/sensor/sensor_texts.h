#pragma once
// The sensor link's texts for the user, in English and Japanese.

#include <QString>

namespace co2 {

// Shown when the number of sensors changed away from a non-zero count and
// some remain.
QString SensorCountChangedText(int previousCount, int count, bool japanese);
// Shown when the last sensor was pulled out.
QString SensorNotConnectedText(bool japanese);
// The line added under "CO2 sensor not found" when the sensor is there but
// this user may not open it.
QString PermissionDeniedHint(bool japanese);

// The file in packaging/ that grants the access.
inline constexpr char UdevRuleFileName[] = "70-co2monitor.rules";

}  // namespace co2

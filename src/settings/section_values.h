#pragma once

#include <QString>

namespace co2 {

class ProfileFile;

// Values of the sections the option dialog does not show ([MQTT],
// [Metrics]), read by the same rules wherever they appear.

// A flag is on when its text is an integer other than 0 and off when it is
// 0, as every flag of the file ("1", " 1 ", "-1" and "0x1" are on; "0" is
// off). A missing key, or a text that is no integer ("", "yes", "1.0"),
// leaves the default.
bool SectionFlag(const ProfileFile& profile, const QString& section, const QString& key, bool defaultValue);

// A port to listen on or to reach: decimal digits naming 1..65535. A missing
// key gives the default. Any other text, 0 included, sets error to a line
// naming the section and the text, and gives the default, which the caller
// must not use then: a wrong port is refused aloud, not swapped for
// another.
int SectionPort(const ProfileFile& profile, const QString& section, const QString& key, int defaultValue,
                QString& error);

}  // namespace co2

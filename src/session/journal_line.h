#pragma once

#include <QString>

namespace co2 {

// Priorities of the service manager's log: a line on stderr that starts with
// "<N>" is filed under priority N, and reads plainly in a terminal.
enum class JournalPriority { Error = 3, Warning = 4, Notice = 5, Info = 6 };

// One line, or one line per line of a multi-line text, on stderr.
void JournalLine(JournalPriority priority, const QString& text);

}  // namespace co2

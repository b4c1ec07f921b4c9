#pragma once

#include <QString>

namespace co2 {

// The service is an executable of its own so that running without a window
// maps no GUI library; both executables are installed in the same folder.
inline constexpr char ServiceExecutableName[] = "co2monitor-service";
inline constexpr char WindowExecutableName[] = "co2monitor";

// The executable called `name` in the folder of `programPath`.
QString SiblingExecutable(const QString& programPath, const QString& name);

// Replaces this process by the service executable beside it, with the same
// arguments. Returns only when that fails, having said why on stderr, with
// the status to exit with.
int ExecServiceProgram(char** argv);

}  // namespace co2

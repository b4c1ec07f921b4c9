#pragma once

#include <QHostAddress>
#include <QStringList>
#include <memory>
#include <optional>

#include "session/command_line.h"

namespace co2 {

class HidBackend;

// What the command line asks of either executable before its front end
// starts: help, the version and a refused argument end the program here.
struct Startup {
    QStringList arguments;                        // without the program name
    std::unique_ptr<HidBackend> backend;          // the sensor or its simulation
    QHostAddress relayListen{QHostAddress::Any};  // where the relay server listens
    std::optional<int> exitStatus;                // set when the program ends at once
};

QStringList ProgramArguments(int argc, char** argv);

// The refusal of an argument whose bytes are not UTF-8: read as text it
// would name another file (U+FFFD in place of the bytes). Empty when every
// argument reads back as given.
QString NotUtf8ArgumentError(int argc, char** argv);

// Prints help, the version or the refusal itself; raises the descriptor
// limit when a front end is to start.
Startup PrepareStartup(int argc, char** argv, ProgramFront front);

}  // namespace co2

#pragma once

#include <QString>

namespace co2 {

// One entry point of a library of the program's own, found where the
// program's module folder is (the executables' run path, or a path with a
// slash). Parts that pull in large libraries (the MQTT client with its TLS,
// the charts with OpenGL) live in such modules, so that a program that never
// uses them never maps them. A module once loaded stays for the life of the
// process: what it made may still run when its owner goes.
struct ModuleEntry {
    void* address = nullptr;  // none: `error` says why
    QString error;
};

// The entry's symbol names the interface version, so a module of another
// build is told as not fitting rather than called.
ModuleEntry LoadModuleEntry(const QString& fileName, const char* symbol);

}  // namespace co2

#pragma once

#include <QString>

namespace co2 {

// One entry point of a library of the program's own: a bare file name is
// looked for in the program's library folders (its run path names the
// module folder, of the build tree or of the installed program); a name
// with a slash is taken as it stands. Parts that pull in large libraries (the MQTT client with its TLS,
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

#include "core/loadable_module.h"

#include <dlfcn.h>

namespace co2 {

ModuleEntry LoadModuleEntry(const QString& fileName, const char* symbol)
{
    ModuleEntry entry;
    // Local: the module's own copies of shared code must not stand in for
    // the program's. Never closed, see the header.
    void* handle = ::dlopen(fileName.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* why = ::dlerror();
        entry.error = why ? QString::fromLocal8Bit(why) : QStringLiteral("%1: cannot be loaded").arg(fileName);
        return entry;
    }
    ::dlerror();
    entry.address = ::dlsym(handle, symbol);
    if (!entry.address)
        entry.error = QStringLiteral("%1: not a module of this program's version (no %2)")
                          .arg(fileName, QString::fromLatin1(symbol));
    return entry;
}

}  // namespace co2

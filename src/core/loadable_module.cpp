#include "core/loadable_module.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>

namespace co2 {

namespace {

// The folders the dynamic loader searches for the program's own libraries,
// in its order: the run path, LD_LIBRARY_PATH, the system's. A bare name is
// looked up here rather than left to dlopen, which searches the run path of
// whoever calls it: a library that wraps dlopen (a sanitizer, a preloaded
// tool) would hide the program's own.
QStringList programLibraryFolders()
{
    void* program = ::dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
    if (!program)
        return {};
    QStringList folders;
    Dl_serinfo size;
    if (::dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0) {
        const std::unique_ptr<Dl_serinfo, decltype(&std::free)> info(
            static_cast<Dl_serinfo*>(std::malloc(size.dls_size)), &std::free);
        if (info && ::dlinfo(program, RTLD_DI_SERINFOSIZE, info.get()) == 0
            && ::dlinfo(program, RTLD_DI_SERINFO, info.get()) == 0) {
            for (unsigned i = 0; i < info->dls_cnt; ++i)
                folders.append(QString::fromLocal8Bit(info->dls_serpath[i].dls_name));
        }
    }
    ::dlclose(program);
    return folders;
}

}  // namespace

ModuleEntry LoadModuleEntry(const QString& fileName, const char* symbol)
{
    ModuleEntry entry;
    QString path = fileName;
    if (!fileName.contains(QLatin1Char('/'))) {
        const QStringList folders = programLibraryFolders();
        path.clear();
        for (const QString& folder : folders) {
            const QString candidate = folder + QLatin1Char('/') + fileName;
            if (QFileInfo::exists(candidate)) {
                path = candidate;
                break;
            }
        }
        if (path.isEmpty()) {
            entry.error = QStringLiteral("%1 is in none of the program's library folders (%2)")
                              .arg(fileName, folders.join(QLatin1String(", ")));
            return entry;
        }
    }
    // Local: the module's own copies of shared code must not stand in for
    // the program's. Never closed, see the header.
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* why = ::dlerror();
        entry.error = why ? QString::fromLocal8Bit(why) : QStringLiteral("%1: cannot be loaded").arg(path);
        return entry;
    }
    ::dlerror();
    entry.address = ::dlsym(handle, symbol);
    if (!entry.address)
        entry.error =
            QStringLiteral("%1: not a module of this program's version (no %2)").arg(path, QString::fromLatin1(symbol));
    return entry;
}

}  // namespace co2

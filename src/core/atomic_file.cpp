#include "core/atomic_file.h"

#include <QFileInfo>
#include <QSaveFile>

namespace co2 {

bool WriteFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // Unbuffered: a buffered QSaveFile can take a short final write at commit
    // for success (seen with a full file system) and rename a cut file into place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    // The temporary file is new; give it the permissions of the file it replaces.
    const QFileInfo existing(path);
    if (existing.isFile())
        file.setPermissions(existing.permissions());
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();  // flushes, syncs and renames
}

}  // namespace co2

#include "core/atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace co2 {

namespace {

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, std::size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = ENOSPC;  // nothing taken and no reason given: no room
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

// A new, uniquely named hidden file in the folder, with the permissions a
// new file gets from the umask; -1 when none can be made.
int createTemporary(const QString& folder, QByteArray& path)
{
    for (int tries = 0; tries < 100; ++tries) {
        path = QFile::encodeName(folder + QStringLiteral("/.save-")
                                 + QString::number(QRandomGenerator::global()->generate64(), 36)
                                 + QStringLiteral(".tmp"));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString systemError(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

enum class Claim { Taken, Exists, Failed };

// Gives the temporary file the name, unless a file already has it. A file
// system without the no-replace rename gets a hard link, which fails the
// same way on an existing name.
Claim claimName(const QByteArray& temporary, const QByteArray& name, bool& useLink)
{
    if (!useLink) {
        if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, name.constData(), RENAME_NOREPLACE) == 0)
            return Claim::Taken;
        if (errno == EEXIST)
            return Claim::Exists;
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return Claim::Failed;
        useLink = true;
    }
    if (::link(temporary.constData(), name.constData()) == 0) {
        ::unlink(temporary.constData());
        return Claim::Taken;
    }
    return errno == EEXIST ? Claim::Exists : Claim::Failed;
}

}  // namespace

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    // Unbuffered: a buffered QSaveFile can take a short final write at commit
    // for success (seen with a full file system) and rename a cut file into place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        setError(error, file.errorString());
        return false;
    }
    // The temporary file is new; give it the permissions of the file it replaces.
    const QFileInfo existing(path);
    if (existing.isFile())
        file.setPermissions(existing.permissions());
    if (file.write(bytes) != bytes.size()) {
        setError(error, file.errorString());
        file.cancelWriting();
        return false;
    }
    if (file.commit())  // flushes, syncs and renames
        return true;
    setError(error, file.errorString());
    return false;
}

QString WriteNewFileAtomically(const std::function<QString(int attempt)>& nameFor, int attempts,
                               const QByteArray& bytes, QString* error)
{
    const QString first = nameFor(1);
    QByteArray temporary;
    const int fd = createTemporary(QFileInfo(first).absolutePath(), temporary);
    if (fd < 0) {
        setError(error, systemError(errno));
        return {};
    }
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    int failure = written ? 0 : errno;
    const bool closed = ::close(fd) == 0;
    if (written && !closed)
        failure = errno;
    QString taken;
    if (written && closed) {
        bool useLink = false;
        for (int attempt = 1; attempt <= attempts; ++attempt) {
            const QString name = attempt == 1 ? first : nameFor(attempt);
            const Claim claim = claimName(temporary, QFile::encodeName(name), useLink);
            if (claim == Claim::Taken) {
                taken = name;
                break;
            }
            if (claim == Claim::Failed) {
                failure = errno;
                break;
            }
        }
        if (taken.isEmpty() && failure == 0)
            failure = EEXIST;  // every name was taken
    }
    if (taken.isEmpty()) {
        ::unlink(temporary.constData());
        setError(error, systemError(failure));
    }
    return taken;
}

}  // namespace co2

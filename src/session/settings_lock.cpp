#include "session/settings_lock.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "core/file_owner.h"

namespace co2 {

namespace {

// What a lock file holds: the holder's process, the program and the host,
// in the order QLockFile writes them, so either kind of reader can tell.
QByteArray lockContents()
{
    return QByteArray::number(qint64(::getpid())) + "\nco2monitor\n" + QSysInfo::machineHostName().toUtf8() + '\n';
}

qint64 pidInContents(int fd)
{
    char buffer[64] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0)
        return 0;
    const QByteArray first = QByteArray(buffer, int(n)).split('\n').value(0).trimmed();
    bool ok = false;
    const qint64 pid = first.toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

// The process that holds the flock on the file, as the kernel lists it
// (hidden in some sandboxes: 0 then).
qint64 flockHolder(const struct stat& file)
{
    FILE* locks = std::fopen("/proc/locks", "re");
    if (!locks)
        return 0;
    qint64 found = 0;
    char line[256];
    while (std::fgets(line, sizeof line, locks)) {
        char kind[16] = {}, mode[16] = {};
        long long pid = 0;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; waiters ("1: -> ...") do not match.
        if (std::sscanf(line, "%*d: %15s %*s %15s %lld %x:%x:%llu", kind, mode, &pid, &major, &minor, &inode) != 6)
            continue;
        if (std::strcmp(kind, "FLOCK") != 0 || inode != file.st_ino)
            continue;
        found = pid;
        // A file system that numbers its devices apart from the kernel's
        // list (btrfs) still matches by its inode alone.
        if (major == ::major(file.st_dev) && minor == ::minor(file.st_dev))
            break;
    }
    std::fclose(locks);
    return found;
}

uid_t processUid(qint64 pid)
{
    struct stat info {};
    if (pid > 0 && ::stat(QByteArray("/proc/" + QByteArray::number(pid)).constData(), &info) == 0)
        return info.st_uid;
    return ::getuid();
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

SettingsLock::~SettingsLock()
{
    release();
}

SettingsLock::Outcome SettingsLock::take(const QString& lockFile)
{
    release();
    m_lockFile = lockFile;
    m_holderPid = 0;
    m_holderUid = ::getuid();
    m_refusal.clear();
    m_note.clear();
    // A file replaced or removed between opening and locking it is opened again.
    for (int tries = 0; tries < 10; ++tries) {
        bool again = false;
        const Outcome outcome = attempt(again);
        if (!again)
            return outcome;
    }
    m_refusal = QStringLiteral("%1 keeps changing; it cannot be locked").arg(m_lockFile);
    return Outcome::Refused;
}

SettingsLock::Outcome SettingsLock::attempt(bool& again)
{
    const QByteArray name = QFile::encodeName(m_lockFile);
    const auto refuse = [this](const QString& why) {
        m_refusal = QStringLiteral("%1 cannot be used as the lock of its settings file: %2").arg(m_lockFile, why);
        return Outcome::Refused;
    };
    bool created = false;
    int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    bool writable = fd >= 0;
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0 && errno == EEXIST) {
            again = true;
            return Outcome::Refused;
        }
        if (fd < 0)
            return refuse(QString::fromLocal8Bit(std::strerror(errno)));
        created = writable = true;
    }
    // Another user's file that this user may not write still takes a flock.
    if (fd < 0 && errno == EACCES)
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && errno == ELOOP) {
        // A link at the lock's name; never made by this program.
        const QString planted = PlantedLinkRefusal(m_lockFile);
        if (!planted.isEmpty()) {
            m_refusal = planted;
            return Outcome::Refused;
        }
        if (::unlink(name.constData()) != 0)
            return refuse(
                QStringLiteral("a link that cannot be removed (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
        m_note = QStringLiteral("%1 was a link; removed").arg(m_lockFile);
        again = true;
        return Outcome::Refused;
    }
    if (fd < 0)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));

    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return refuse(QStringLiteral("no plain file"));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            findHolder(fd);
            ::close(fd);
            return Outcome::InUse;
        }
        ::close(fd);
        return refuse(QString::fromLocal8Bit(std::strerror(error)));
    }
    // The holder before may have removed the file just before it let go, and
    // a newer program made another: the lock counts only on the file named.
    struct stat named {};
    if (::lstat(name.constData(), &named) != 0 || !sameFile(named, opened)) {
        ::close(fd);
        again = true;
        return Outcome::Refused;
    }
    if (!created) {
        const qint64 before = pidInContents(fd);
        const QString maker = opened.st_uid == ::getuid()
                                  ? QString()
                                  : QStringLiteral(", made by user %1,").arg(UserNameOf(opened.st_uid));
        if (!m_note.isEmpty())
            m_note += QStringLiteral("; ");
        m_note += before > 0 ? QStringLiteral("%1%2 named process %3, which holds it no longer; taken over")
                                   .arg(m_lockFile, maker)
                                   .arg(before)
                             : QStringLiteral("%1%2 named no running program; taken over").arg(m_lockFile, maker);
    }
    if (writable) {
        const QByteArray contents = lockContents();
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, contents.constData(), std::size_t(contents.size()), 0) < 0) {
            // The flock is the lock; the contents only name the holder.
        }
    }
    m_fd = fd;
    return Outcome::Held;
}

void SettingsLock::findHolder(int fd)
{
    struct stat info {};
    const qint64 listed = ::fstat(fd, &info) == 0 ? flockHolder(info) : 0;
    m_holderPid = listed > 0 ? listed : pidInContents(fd);
    m_holderUid = processUid(m_holderPid);
}

void SettingsLock::release()
{
    if (m_fd < 0)
        return;
    // Removed while still locked, and only when it is this user's file
    // still standing at its name: another user's file taken over stays.
    struct stat opened {
    }, named{};
    const QByteArray name = QFile::encodeName(m_lockFile);
    if (::fstat(m_fd, &opened) == 0 && opened.st_uid == ::getuid() && ::lstat(name.constData(), &named) == 0
        && sameFile(opened, named))
        ::unlink(name.constData());
    ::close(m_fd);
    m_fd = -1;
}

}  // namespace co2

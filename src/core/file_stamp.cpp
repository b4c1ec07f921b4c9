#include "core/file_stamp.h"

#include <QFile>
#include <cerrno>
#include <ctime>
#include <sys/stat.h>

namespace co2 {

namespace {

// File systems keep time in steps: a jiffy on most, two seconds on FAT, and
// a server's clock on a network share. A write that came within this much
// of the last one may carry the same stamp, so such a file is read again.
constexpr std::int64_t SettledAfterNs = 3'000'000'000;

std::int64_t Nanoseconds(const timespec& t)
{
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

FileStamp FileStamp::of(const QString& path)
{
    FileStamp stamp;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    stamp.m_takenNs = Nanoseconds(now);
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        stamp.m_error = errno;
        return stamp;
    }
    stamp.m_device = status.st_dev;
    stamp.m_inode = status.st_ino;
    stamp.m_size = status.st_size;
    stamp.m_modifiedNs = Nanoseconds(status.st_mtim);
    stamp.m_changedNs = Nanoseconds(status.st_ctim);
    return stamp;
}

bool FileStamp::sameFileState(const FileStamp& other) const
{
    return m_error == other.m_error && m_device == other.m_device && m_inode == other.m_inode && m_size == other.m_size
           && m_modifiedNs == other.m_modifiedNs && m_changedNs == other.m_changedNs;
}

bool FileStamp::unchangedSince(const FileStamp& earlier) const
{
    if (!sameFileState(earlier))
        return false;
    // No file then and none now: nothing was there to miss.
    if (earlier.m_error != 0)
        return true;
    // The change time moves with every write and cannot be set back by
    // hand; one in the future (a share's clock ahead) never settles.
    return earlier.m_takenNs - earlier.m_changedNs > SettledAfterNs
           && earlier.m_takenNs - earlier.m_modifiedNs > SettledAfterNs;
}

}  // namespace co2

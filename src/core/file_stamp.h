#pragma once

#include <QString>
#include <cstdint>

namespace co2 {

// What the file system tells of a file without reading it: which file the
// name leads to, its size and the times it was last written and changed.
// Taken before a read, it tells later whether the file can hold other bytes
// than the read found.
class FileStamp {
public:
    // The file's stamp now; a name that leads to no file gets a stamp too.
    static FileStamp of(const QString& path);

    // True when the file certainly holds what it held when `earlier` was
    // taken: the same stamp, and one old enough that no write can have
    // slipped in unseen under the same time stamp.
    bool unchangedSince(const FileStamp& earlier) const;

private:
    bool sameFileState(const FileStamp& other) const;

    int m_error = 0;  // errno of the look; 0 when the file was there
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    std::int64_t m_size = 0;
    std::int64_t m_modifiedNs = 0;
    std::int64_t m_changedNs = 0;
    std::int64_t m_takenNs = 0;  // the wall clock when the stamp was taken
};

}  // namespace co2

/*
 * Writes small files into a temporary directory, takes a stamp of each, changes some of them and
 * checks whether a second stamp still counts the file as unchanged. Each table row holds its own
 * change as a lambda and the expected answer. The files must first settle, because a stamp taken
 * right after a write never passes as unchanged.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

#include "core/file_stamp.h"
#include "support/settled_file.h"

using namespace co2;

namespace {

// The file closes when the helper returns, so the bytes are written out before the next stamp. A
// failed ASSERT leaves just this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void setModifiedTime(const QString& path, const timespec& modified)
{
    // UTIME_OMIT leaves the access time alone. The call itself still moves the inode's change
    // time, which no caller can put back this way.
    const timespec times[2] = {{0, UTIME_OMIT}, modified};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

}  // namespace

// A stamp tells whether a file can have changed since it was taken, by the
// file system alone: any write, even one that keeps the size and puts the
// modified time back, shows; a file written only a moment ago never counts
// as unchanged, since a second write can carry the same time stamp.
TEST(FileStampTest, TellsWhetherTheFileCanHaveChanged)
{
    struct Case {
        const char* name;
        bool thereAtFirst;
        std::function<void(const QString& path, const QString& other)> change;
        bool unchanged;
    };
    const Case cases[] = {
        {"untouched", true, [](const QString&, const QString&) {}, true},
        {"rewritten with the same bytes", true, [](const QString& p, const QString&) { writeFile(p, "A=1\r\n"); },
         false},
        {"rewritten to the same size with its modified time put back", true,
         [](const QString& p, const QString&) {
             // The times are read before the write. Both contents are five bytes long, so size and
             // modified time end up equal to the earlier ones.
             struct stat before {};
             ASSERT_EQ(::stat(QFile::encodeName(p).constData(), &before), 0);
             writeFile(p, "A=2\r\n");
             setModifiedTime(p, before.st_mtim);
         },
         false},
        {"replaced under its name by another file", true,
         [](const QString& p, const QString& other) {
             writeFile(other, "A=1\r\n");
             ASSERT_TRUE(QFile::remove(p));
             ASSERT_TRUE(QFile::rename(other, p));
         },
         false},
        {"removed", true, [](const QString& p, const QString&) { ASSERT_TRUE(QFile::remove(p)); }, false},
        {"missing then and now", false, [](const QString&, const QString&) {}, true},
        {"missing then, there now", false, [](const QString& p, const QString&) { writeFile(p, "A=1\r\n"); }, false},
    };
    QTemporaryDir dir;
    QStringList paths;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        paths << dir.filePath(QStringLiteral("case%1.ini").arg(i));
        if (cases[i].thereAtFirst)
            writeFile(paths.back(), "A=1\r\n");
    }
    const FileStamp fresh = FileStamp::of(paths.front());
    EXPECT_FALSE(FileStamp::of(paths.front()).unchangedSince(fresh)) << "a file written a moment ago";
    // Without this wait the rows that expect true would fail. The path of a missing file has to
    // pass it too.
    for (const QString& path : paths)
        ASSERT_TRUE(test::WaitUntilSettled(path)) << path.toStdString();

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const FileStamp earlier = FileStamp::of(paths[int(i)]);
        c.change(paths[int(i)], dir.filePath(QStringLiteral("other%1.ini").arg(i)));
        EXPECT_EQ(FileStamp::of(paths[int(i)]).unchangedSince(earlier), c.unchanged);
    }
}

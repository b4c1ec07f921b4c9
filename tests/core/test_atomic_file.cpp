/*
 * Exercises WriteNewFileAtomically on real temporary folders, first with several threads competing
 * for the same names, then with targets that cannot be created. The callback turns an attempt
 * number into a candidate path, and the result is the path written or an empty string on failure.
 * Both tests list the folder with hidden files included, so a leftover temporary file would show.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <set>
#include <thread>
#include <vector>

#include "core/atomic_file.h"

using namespace co2;

namespace {

// A file that cannot be opened reads as "<missing>", so it is not mistaken for an empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace

// Writers on one folder, all after the same name at once, as two programs
// saving in one minute are: each gets a name of its own and its own bytes.
TEST(AtomicFileTest, NewFilesOfConcurrentWritersNeverReplaceEachOther)
{
    QTemporaryDir dir;
    constexpr int writers = 6;
    constexpr int filesEach = 25;
    const auto nameFor = [&](int attempt) { return dir.filePath(QStringLiteral("log %1.csv").arg(attempt)); };
    // Sized before the threads start, and each thread appends only to its own inner vector, so no
    // lock is needed.
    std::vector<std::vector<QString>> written(writers);
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < filesEach; ++i)
                written[w].push_back(
                    WriteNewFileAtomically(nameFor, writers * filesEach, QByteArray::number(w * 1000 + i)));
        });
    for (std::thread& t : threads)
        t.join();

    std::set<QString> names;
    for (int w = 0; w < writers; ++w)
        for (int i = 0; i < filesEach; ++i) {
            const QString& name = written[w][i];
            ASSERT_FALSE(name.isEmpty());
            names.insert(name);
            EXPECT_EQ(readFile(name), QByteArray::number(w * 1000 + i)) << name.toStdString();
        }
    // The set drops duplicates, so 6 * 25 = 150 entries mean that no name was given out twice.
    EXPECT_EQ(names.size(), std::size_t(writers * filesEach));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), writers * filesEach)
        << "no temporary file left";
}

TEST(AtomicFileTest, NewFileFailsWithoutLeavingAnything)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath("taken"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("old");
    blocker.close();
    const struct {
        const char* name;
        QString first;
        int attempts;
    } cases[] = {
        {"every_name_taken", dir.filePath("taken"), 1},
        {"folder_is_a_file", dir.filePath("taken/new.csv"), 3},
        {"folder_missing", dir.filePath("missing/new.csv"), 3},
    };
    // The callback ignores the attempt number, so a retry meets the same obstacle again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(WriteNewFileAtomically([&](int) { return c.first; }, c.attempts, "new").isEmpty());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"taken"});
        EXPECT_EQ(readFile(dir.filePath("taken")), "old");
    }
}

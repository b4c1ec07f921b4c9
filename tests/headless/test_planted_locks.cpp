#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

#include "other_user.h"
#include "session/single_instance.h"
#include "support/loopback.h"
#include "support/program_run.h"
#include "support/scoped_env.h"

using namespace co2;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A shared folder like /tmp: anyone may make names in it, only owners may
// remove them.
class PlantedLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("shared"));
        ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("shared")).constData(), 01777), 0);
        ASSERT_TRUE(QDir(dir.path()).mkpath("runtime"));
    }

    QString shared(const char* name) const { return dir.filePath(QStringLiteral("shared/") + QLatin1String(name)); }

    QTemporaryDir dir;
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.filePath("runtime")};
};

}  // namespace

// A lock file that no running program holds is taken over, whoever made it
// and whatever it names, with a line that says so; the program that takes
// it then holds it against every other start.
TEST_F(PlantedLockTest, LockNamingNoRunningProgramIsTakenOver)
{
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    const QByteArray selfName = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8();
    struct Case {
        const char* name;
        QByteArray contents;
        bool otherUsers;
        const char* note;
    };
    const Case cases[] = {
        {"empty_as_a_start_killed_at_once_leaves_it", "", false, "named no running program; taken over"},
        {"naming_process_0", "0\n", false, "named no running program; taken over"},
        {"naming_process_1", "1\nco2monitor\n" + host + "\n", false,
         "named process 1, which holds it no longer; taken over"},
        {"naming_a_running_program_of_this_user_that_holds_nothing", self + "\n" + selfName + "\n" + host + "\n", false,
         "which holds it no longer; taken over"},
        {"garbage", "\x01\x02not a lock\n", false, "named no running program; taken over"},
        {"another_users_naming_process_0", "0\n", true, ", made by user nobody, named no running program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherUsers && !test::MayActAsAnotherUser()) {
            std::printf("[  SKIPPED ] %s: %s\n", c.name, test::NotRootSkip);
            continue;
        }
        const QString file = shared("a.ini");
        const QString lock = SingleInstance::lockFileName(file);
        QFile::remove(lock);
        ASSERT_TRUE(writeAll(lock, c.contents));
        if (c.otherUsers)
            ASSERT_TRUE(test::GiveToOtherUser(lock, 0644));
        {
            SingleInstance owner(file);
            ASSERT_TRUE(owner.tryHold()) << owner.refusalText().toStdString();
            EXPECT_TRUE(owner.takeOverNote().startsWith(lock)) << owner.takeOverNote().toStdString();
            EXPECT_TRUE(owner.takeOverNote().contains(c.note)) << owner.takeOverNote().toStdString();
            SingleInstance later(file);
            EXPECT_FALSE(later.tryHold());
            EXPECT_TRUE(later.heldByAnother());
            EXPECT_EQ(later.holderProcessId(), QCoreApplication::applicationPid());
        }
        // Another user's file stays where a sticky folder keeps it; a free
        // one is taken again at once.
        EXPECT_EQ(QFileInfo::exists(lock), c.otherUsers);
        SingleInstance again(file);
        EXPECT_TRUE(again.tryHold());
    }
}

// A link at the lock's name that another user made in a sticky folder is
// never followed: the start is refused with a message, and what it points
// to is left alone. A link of this user's own is removed and replaced.
TEST_F(PlantedLockTest, LinkAtTheLocksNameIsRefusedOrReplaced)
{
    const QString file = shared("a.ini");
    const QString lock = SingleInstance::lockFileName(file);
    const QString target = dir.filePath("target");
    ASSERT_TRUE(writeAll(target, "keep"));
    ASSERT_TRUE(QFile::link(target, lock));
    {
        SingleInstance owner(file);
        ASSERT_TRUE(owner.tryHold()) << owner.refusalText().toStdString();
        EXPECT_EQ(owner.takeOverNote(), lock + " was a link; removed");
        EXPECT_FALSE(QFileInfo(lock).isSymLink());
    }
    EXPECT_EQ(readAll(target), "keep");

    if (!test::MayActAsAnotherUser())
        GTEST_SKIP() << test::NotRootSkip;
    ASSERT_TRUE(QFile::link(target, lock));
    ASSERT_TRUE(test::GiveToOtherUser(lock, 0));
    SingleInstance owner(file);
    EXPECT_FALSE(owner.tryHold());
    EXPECT_FALSE(owner.heldByAnother());
    EXPECT_EQ(owner.refusalText(), lock + " is a link made by user nobody in " + dir.filePath("shared")
                                       + ", a folder anyone may write: it is not followed");
    EXPECT_TRUE(QFileInfo(lock).isSymLink());
    EXPECT_EQ(readAll(target), "keep");
}

// The service started on a file with a planted lock runs, and its journal
// says the lock was taken over.
TEST_F(PlantedLockTest, ServiceTakesOverAPlantedLockAndSaysSo)
{
    const QString file = shared("a.ini");
    const QString lock = SingleInstance::lockFileName(file);
    ASSERT_TRUE(writeAll(lock, "0\n"));
    if (test::MayActAsAnotherUser())
        ASSERT_TRUE(test::GiveToOtherUser(lock, 0644));

    test::ProgramRun service(QStringLiteral(CO2MONITOR_SERVICE_EXECUTABLE),
                             {QStringLiteral("--simulate"), QStringLiteral("--relay-listen=127.0.0.1"), file},
                             {test::ProgramRun::Display::Inherited, 0, [&](QProcessEnvironment& env) {
                                  env.insert(QStringLiteral("HOME"), dir.path());
                                  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath("config"));
                                  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath("runtime"));
                              }});
    ASSERT_TRUE(service.process.waitForStarted(10000));
    const QByteArray& errors = service.errors;
    test::waitFor(
        [&] { return errors.contains("without a window") || service.process.state() == QProcess::NotRunning; }, 20000);
    EXPECT_EQ(service.process.state(), QProcess::Running);
    service.stop();
    EXPECT_TRUE(errors.contains("<4>" + QFile::encodeName(lock)
                                + (test::MayActAsAnotherUser() ? ", made by user nobody," : "")
                                + " named no running program; taken over"))
        << errors.toStdString();
}

/*
 * Checks that a settings file has one running program at a time, with the built program as the
 * rival. In some tests this process holds the file itself through SingleInstance, in others a
 * started program does, and a second start is then judged by its exit status. A later window start
 * passes its arguments on and ends with 0, a headless one is refused with 1, and one that gets the
 * file keeps running. The last tests cover locks whose holder is gone.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <csignal>

#include "relay/loopback.h"
#include "session/single_instance.h"

using namespace co2;

namespace {

// The built program started on settings files in a temporary folder, with
// a simulated sensor; window starts draw offscreen.
class OneInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString ini(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Returns void because ASSERT_TRUE needs it; a failure here leaves this helper, not the test
    // that called it.
    void start(QProcess& process, bool headless, const QStringList& arguments) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // With both variables inside the temporary folder, per-user files stay out of the account
        // that runs the tests.
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        process.setProcessEnvironment(env);
        QStringList all{QStringLiteral("--simulate")};
        if (headless)
            all << QStringLiteral("--headless") << QStringLiteral("--relay-listen=127.0.0.1");
        process.start(QStringLiteral(CO2MONITOR_EXECUTABLE), all + arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // The exit status, or nullopt when the program still runs after the bound.
    static std::optional<int> exitWithin(QProcess& process, int boundMs)
    {
        if (!test::waitFor([&] { return process.state() == QProcess::NotRunning; }, boundMs))
            return std::nullopt;
        // After a crash exitCode() means nothing, so -1 stands in and matches neither the 0 nor
        // the 1 the tests expect.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    static void stop(QProcess& process)
    {
        process.terminate();
        if (!process.waitForFinished(15000))
            process.kill();
    }

    // Each test gets a fixture, and so a folder, of its own: the a.ini of one test never meets the
    // lock of another.
    QTemporaryDir dir;
};

}  // namespace

TEST_F(OneInstanceTest, LaterWindowStartHandsItsArgumentsToTheFirstAndEnds)
{
    const QString file = ini("a.ini");
    SingleInstance first(file);
    ASSERT_TRUE(first.tryHold());
    ASSERT_TRUE(first.listen());
    QSignalSpy handed(&first, &SingleInstance::argumentsReceived);

    QProcess later;
    start(later, false, {file, QStringLiteral("/R")});
    EXPECT_EQ(exitWithin(later, 20000), 0) << later.readAllStandardError().toStdString();
    if (later.state() != QProcess::NotRunning)
        later.kill();
    ASSERT_EQ(handed.count(), 1);
    // The --simulate that start() puts in front is not among the arguments handed over.
    EXPECT_EQ(handed.at(0).at(0).toStringList(), QStringList({QFileInfo(file).absoluteFilePath(), "/R"}));
}

// The holder here never calls listen(): the lock alone is enough for the refusal, and the process
// id in the message is this test's own.
TEST_F(OneInstanceTest, HeadlessStartOnAHeldFileIsRefused)
{
    const QString file = ini("a.ini");
    SingleInstance first(file);
    ASSERT_TRUE(first.tryHold());

    QProcess later;
    start(later, true, {file, QStringLiteral("/S")});
    ASSERT_EQ(exitWithin(later, 20000), 1);
    const QString errors = QString::fromLocal8Bit(later.readAllStandardError());
    EXPECT_TRUE(errors.contains(
        QStringLiteral("is in use by another running co2monitor (process %1)").arg(QCoreApplication::applicationPid())))
        << errors.toStdString();
}

TEST_F(OneInstanceTest, DifferentSettingsFilesRunSideBySide)
{
    SingleInstance a(ini("a.ini"));
    ASSERT_TRUE(a.tryHold());
    SingleInstance again(ini("a.ini"));
    EXPECT_FALSE(again.tryHold()) << "one holder per file, in one process too";

    QProcess other;
    start(other, true, {ini("b.ini")});
    // No exit within two seconds is the pass here; a refused start would have given 1.
    EXPECT_EQ(exitWithin(other, 2000), std::nullopt) << "runs on";
    stop(other);
    EXPECT_EQ(other.exitCode(), 0);
}

TEST_F(OneInstanceTest, LockThatNamesNoHolderIsTakenOverOnlyWhenOld)
{
    // A program killed between making its lock and writing it.
    const QString file = ini("a.ini");
    QFile lock(SingleInstance::lockFileName(file));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    SingleInstance young(file);
    EXPECT_FALSE(young.tryHold()) << "it may still be being written";

    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    // Sets the time back a minute on the open file; ReadWrite, unlike WriteOnly, does not truncate
    // it.
    ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    lock.close();
    SingleInstance old(file);
    EXPECT_TRUE(old.tryHold());
}

TEST_F(OneInstanceTest, LockLeftByACrashIsTakenOver)
{
    const QString file = ini("a.ini");
    const QString lock = SingleInstance::lockFileName(file);
    QProcess crashed;
    start(crashed, true, {file});
    // Killed while it runs, long after it took the lock.
    ASSERT_TRUE(test::waitFor([&] { return QFileInfo(lock).size() > 0; }, 20000));
    // The condition is never true, so this is a plain pause of 500 ms.
    test::waitFor([] { return false; }, 500);
    ::kill(pid_t(crashed.processId()), SIGKILL);
    // Also reaps the child: until then the killed process keeps its id as a zombie and could pass
    // for a living holder.
    ASSERT_TRUE(crashed.waitForFinished(10000));
    ASSERT_TRUE(QFileInfo::exists(lock)) << "a killed program leaves its lock";

    QProcess next;
    start(next, true, {file});
    EXPECT_EQ(exitWithin(next, 2000), std::nullopt) << next.readAllStandardError().toStdString();
    stop(next);
    EXPECT_EQ(next.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(lock)) << "an orderly stop leaves none";
}

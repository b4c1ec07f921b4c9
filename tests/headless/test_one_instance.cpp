/*
 * Runs the built program as child processes, next to lock holders created in the test process, to
 * check that one settings file has one running owner. The fixture gives both sides the same
 * temporary folder and runtime folder, so a lock taken in the test is seen by the child and the
 * other way round. A test first makes a holder, waits until its lock exists where the holder is a
 * child, then starts a second program and judges it by exit status, error output and the files
 * left behind. Programs meant to keep running are ended through stop() before their exit code or
 * lock is checked.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <csignal>

#include "other_user.h"
#include "session/single_instance.h"
#include "support/loopback.h"
#include "support/scoped_env.h"

using namespace co2;

namespace {

// The built program started on settings files in a temporary folder, with
// a simulated sensor; window starts draw offscreen.
class OneInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("runtime"));
    }

    QString ini(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    void start(QProcess& process, bool headless, const QStringList& arguments) const
    {
        start(process, QStringLiteral(CO2MONITOR_EXECUTABLE), headless, arguments);
    }

    // Takes the program's path, for tests that run copies or the service. A failed assertion in
    // here returns from this helper alone; the calling test carries on with the failure recorded.
    void start(QProcess& process, const QString& program, bool headless, const QStringList& arguments) const
    {
        // Copied at each start, so variables the test has set by then, such as the runtime folder
        // or an activation token, reach the child.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Home and configuration both point into the temporary folder, so per-user files of
        // whoever runs the tests are neither read nor changed.
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        process.setProcessEnvironment(env);
        QStringList all{QStringLiteral("--simulate")};
        if (headless)
            all << QStringLiteral("--headless") << QStringLiteral("--relay-listen=127.0.0.1");
        process.start(program, all + arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // The exit status, or nullopt when the program still runs after the bound.
    static std::optional<int> exitWithin(QProcess& process, int boundMs)
    {
        // Running out of time is a result and not an error: tests that expect a program to stay up
        // compare with nullopt.
        if (!test::waitFor([&] { return process.state() == QProcess::NotRunning; }, boundMs))
            return std::nullopt;
        // A crash becomes -1, so it can't pass for the expected 0 or 1.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // Asks the program to end and kills it if it has not done so within 15 seconds. The wait also
    // makes the exit code and the absence of the lock file meaningful right afterwards.
    static void stop(QProcess& process)
    {
        process.terminate();
        if (!process.waitForFinished(15000))
            process.kill();
    }

    QTemporaryDir dir;
    // Must stay below dir, whose path it uses: members are initialised in the order they are
    // declared.
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.filePath("runtime")};
};

}  // namespace

TEST_F(OneInstanceTest, LaterWindowStartHandsItsArgumentsToTheFirstAndEnds)
{
    const QString file = ini("a.ini");
    const QString absolute = QFileInfo(file).absoluteFilePath();
    struct Case {
        const char* name;
        const char* token;  // what the launcher gave the later start
        QStringList handed;
    };
    const Case cases[] = {
        {"from_a_terminal", nullptr, {absolute, "/R"}},
        // With it a Wayland desktop lets the first window come forward.
        {"with_an_activation_token", "launcher-token-1", {absolute, "/R", "--activation-token=launcher-token-1"}},
    };
    // The first instance lives in the test process, so the spy can watch what the started program
    // hands over.
    SingleInstance first(file);
    ASSERT_TRUE(first.tryHold());
    ASSERT_TRUE(first.listen());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy handed(&first, &SingleInstance::argumentsReceived);
        // Made anew for each case, so a token set for one case does not reach the next.
        std::optional<test::ScopedEnv> token;
        if (c.token)
            token.emplace("XDG_ACTIVATION_TOKEN", c.token);
        QProcess later;
        // start() also adds --simulate, yet the expected lists lack it: just the file, /R and the
        // token are handed on.
        start(later, false, {file, QStringLiteral("/R")});
        EXPECT_EQ(exitWithin(later, 20000), 0) << later.readAllStandardError().toStdString();
        if (later.state() != QProcess::NotRunning)
            later.kill();
        // Has to stop the test on a mismatch, because the next line reads the first recorded
        // signal.
        ASSERT_EQ(handed.count(), 1);
        const QStringList arguments = handed.at(0).at(0).toStringList();
        EXPECT_EQ(arguments, c.handed);
        EXPECT_EQ(HandedActivationToken(arguments), QString::fromLatin1(c.token ? c.token : ""));
    }
}

TEST_F(OneInstanceTest, HeadlessStartOnAHeldFileIsRefused)
{
    const QString file = ini("a.ini");
    SingleInstance first(file);
    // This holder never calls listen(); holding the lock is enough to have the headless start
    // refused.
    ASSERT_TRUE(first.tryHold());

    QProcess later;
    start(later, true, {file, QStringLiteral("/S")});
    ASSERT_EQ(exitWithin(later, 20000), 1);
    const QString errors = QString::fromLocal8Bit(later.readAllStandardError());
    // The process number is the test's own, since the lock was taken in this process.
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
    // Still running after two seconds means the lock on a.ini did not get in the way of b.ini.
    EXPECT_EQ(exitWithin(other, 2000), std::nullopt) << "runs on";
    stop(other);
    EXPECT_EQ(other.exitCode(), 0);
}

TEST_F(OneInstanceTest, LockLeftByACrashIsTakenOver)
{
    const QString file = ini("a.ini");
    const QString lock = SingleInstance::lockFileName(file);
    QProcess crashed;
    start(crashed, true, {file});
    // Killed while it runs, long after it took the lock.
    ASSERT_TRUE(test::waitFor([&] { return QFileInfo(lock).size() > 0; }, 20000));
    // The condition is never true, so this is a plain pause of half a second.
    test::waitFor([] { return false; }, 500);
    ::kill(pid_t(crashed.processId()), SIGKILL);
    ASSERT_TRUE(crashed.waitForFinished(10000));
    // SIGKILL can't be handled, so no cleanup ran. Without the leftover file the next start would
    // have nothing to take over.
    ASSERT_TRUE(QFileInfo::exists(lock)) << "a killed program leaves its lock";

    QProcess next;
    start(next, true, {file});
    EXPECT_EQ(exitWithin(next, 2000), std::nullopt) << next.readAllStandardError().toStdString();
    stop(next);
    EXPECT_EQ(next.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(lock)) << "an orderly stop leaves none";
}

// The service and the window lock the settings file they read, whatever
// each executable is called: on the default file beside them, whichever
// starts second is refused as the README says, and the first runs on.
TEST_F(OneInstanceTest, ServiceAndWindowOnOneFileRefuseEachOther)
{
    // Copies, so that the default file beside them is the test's own.
    ASSERT_TRUE(QDir(dir.path()).mkpath("bin"));
    QTemporaryDir scratch;
    const QString window = dir.filePath("bin/co2monitor");
    const QString service = dir.filePath("bin/co2monitor-service");
    ASSERT_TRUE(QFile::copy(QStringLiteral(CO2MONITOR_EXECUTABLE), window));
    ASSERT_TRUE(QFile::copy(QStringLiteral(CO2MONITOR_SERVICE_EXECUTABLE), service));
    const QString lock = dir.filePath("bin/co2monitor.ini.lock");

    struct Case {
        const char* name;
        QString first;
        QString second;
        // Starts with the closing bracket because the check puts it straight after the number. For
        // process 4242 holding as the service, the window must say "(process 4242), which runs
        // without a window."
        const char* refusal;  // what the second one says after the holder's process
    };
    const Case cases[] = {
        {"service_then_window", service, window, "), which runs without a window."},
        {"window_then_service", window, service, "); stop that one or name another settings file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess first;
        // No settings file is passed, so each program falls back to the default one beside it.
        start(first, c.first, c.first == service, {});
        // A missing file has size 0 too, so one test covers both "not there yet" and "still
        // empty". QFileInfo caches what it reads, hence a new one at each poll.
        ASSERT_TRUE(test::waitFor([&] { return QFileInfo(lock).size() > 0; }, 20000)) << "the first holds the file";

        QProcess second;
        start(second, c.second, c.second == service, {});
        QByteArray said;
        test::waitFor(
            [&] {
                // Each read empties the buffer, so the pieces are collected; the message may
                // arrive in several.
                said += second.readAllStandardError();
                return said.contains("is in use") || second.state() == QProcess::NotRunning;
            },
            20000);
        // The window then shows the same in a box, which only a user can close.
        if (c.second == service)
            EXPECT_EQ(exitWithin(second, 20000), 1);
        if (second.state() != QProcess::NotRunning)
            second.kill();
        second.waitForFinished(10000);
        const QString errors = QString::fromLocal8Bit(said + second.readAllStandardError());
        EXPECT_TRUE(errors.contains(
            dir.filePath("bin/co2monitor.ini")
            + QStringLiteral(" is in use by another running co2monitor (process %1").arg(first.processId())
            + QLatin1String(c.refusal)))
            << errors.toStdString();

        EXPECT_EQ(exitWithin(first, 500), std::nullopt) << "the first runs on";
        stop(first);
        EXPECT_EQ(first.exitCode(), 0);
        // Also needed by the next case, whose wait for a filled lock would otherwise end at once
        // on this one.
        EXPECT_FALSE(QFileInfo::exists(lock));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("config/co2monitor-service"))) << "no folder of the service's name";
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("bin/co2monitor-service.ini")));
    }
}

// A later start on a file whose folder went while the program ran is
// handed to that program, which keeps its file: no fresh file of defaults
// is made in the per-user folder.
TEST_F(OneInstanceTest, LaterStartOnAFileWhoseFolderIsGoneMakesNoFreshFile)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath("gone"));
    const QString file = dir.filePath("gone/a.ini");
    QProcess first;
    start(first, false, {file});
    ASSERT_TRUE(test::waitFor([&] { return QFileInfo(SingleInstance::lockFileName(file)).size() > 0; }, 20000));
    // A filled lock shows that the file is held, not yet that the program accepts arguments from
    // others.
    test::settle(500);  // listening by now
    ASSERT_TRUE(QDir(dir.filePath("gone")).removeRecursively());

    QProcess later;
    start(later, false, {file});
    // Exit status 0 is that of a start that handed over its arguments; a refused headless start
    // ends with 1.
    EXPECT_EQ(exitWithin(later, 20000), 0);
    if (later.state() != QProcess::NotRunning)
        later.kill();
    const QString errors = QString::fromLocal8Bit(later.readAllStandardError());
    EXPECT_TRUE(errors.contains("No such folder : " + dir.filePath("gone") + "/ (told by the running program)"))
        << errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("config/co2monitor/a.ini")));
    EXPECT_EQ(exitWithin(first, 500), std::nullopt) << "the first runs on";
    stop(first);
}

// Another user's settings file that this user cannot read is not replaced
// by a fresh file of defaults in the per-user folder: the service says why.
TEST_F(OneInstanceTest, UnreadableFileOfAnotherUserIsNoFreshStart)
{
    if (!test::MayActAsAnotherUser())
        GTEST_SKIP() << test::NotRootSkip;
    // Root's file, in a folder the other user cannot write either.
    ASSERT_TRUE(QDir(dir.path()).mkpath("root"));
    const QString secret = dir.filePath("root/secret.ini");
    {
        QFile file(secret);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Option]\r\nALM1=700\r\n");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
    // QTemporaryDir makes its folder for the owner alone. Opened up here, the other user can reach
    // the file, and it is the file's own mode 0600 that stops the reading.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("root")).constData(), 0755), 0);
    ASSERT_TRUE(QDir(dir.path()).mkpath("theirs"));
    // The other user can write here, so a fresh file of defaults could be made and its absence at
    // the end means something.
    ASSERT_TRUE(test::GiveToOtherUser(dir.filePath("theirs"), 0700));

    QTemporaryDir programs;
    const QString service = test::RunnableCopy(programs, QStringLiteral(CO2MONITOR_SERVICE_EXECUTABLE));
    ASSERT_FALSE(service.isEmpty());
    QProcess process;
    // Begins empty, unlike in start(), so nothing of root's environment, such as its runtime
    // folder, is passed to the other user's process.
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), dir.filePath("theirs"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath("theirs/config"));
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    process.setProcessEnvironment(env);
    test::StartAsOtherUser(process, service,
                           {QStringLiteral("--simulate"), QStringLiteral("--relay-listen=127.0.0.1"), secret});
    ASSERT_TRUE(process.waitForStarted(10000));
    QByteArray errors;
    // Ends on either outcome, the service running or the service gone, so the messages are
    // gathered in both.
    test::waitFor(
        [&] {
            errors += process.readAllStandardError();
            return errors.contains("without a window") || process.state() == QProcess::NotRunning;
        },
        20000);
    process.terminate();
    if (!process.waitForFinished(15000))
        process.kill();
    errors += process.readAllStandardError();
    // The <3> prefix is the journal's priority for errors.
    EXPECT_TRUE(errors.contains("<3>Cannot read : " + QFile::encodeName(secret))) << errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("theirs/config/co2monitor/secret.ini")));
}

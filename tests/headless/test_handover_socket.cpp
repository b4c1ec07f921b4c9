/*
 * Tests how a later start of the program hands its arguments to the running one over a local
 * socket, and who may take part. The fixture points XDG_RUNTIME_DIR and TMPDIR into a temporary
 * folder, so the socket's place can be prepared case by case. Listeners mostly live in this
 * process and need its event loop, which is why waits go through test::waitFor and test::settle.
 * Tests of another user's process start the peer helper as nobody and need root. An instance takes
 * hold with tryHold before it calls listen.
 */
#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "other_user.h"
#include "session/handover_folder.h"
#include "session/single_instance.h"
#include "support/loopback.h"
#include "support/scoped_env.h"

using namespace co2;
using test::ScopedEnv;

namespace {

// Uses lstat, so a link is described itself and not its target. The mask keeps the permission,
// set-id and sticky bits; a path that cannot be read gives 0, which no expected 0700 can match.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The chmod comes after mkpath because the umask trims the mode of a new folder, and mkpath leaves
// the mode of an existing one alone.
bool makeFolder(const QString& path, mode_t mode)
{
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// A runtime folder of the test's own (XDG_RUNTIME_DIR) and a temporary
// folder (TMPDIR) for the fall-back, inside one temporary folder.
class HandOverSocketTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests may count on both
    // folders being there with these modes.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The other user's folder lies inside: they may pass through.
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
        ASSERT_TRUE(makeFolder(in("runtime"), 0700));
        ASSERT_TRUE(makeFolder(in("tmp"), 0777));
    }

    QString in(const QString& relative) const { return dir.filePath(relative); }
    // The path the program is expected to choose itself when the runtime folder will not do: for
    // user id 0 it is tmp/co2monitor-0. It is not created here; tests that need something in its
    // place make it.
    QString fallback() const { return in("tmp/co2monitor-") + QString::number(::getuid()); }

    // Another user's process in a folder of theirs, running the peer helper.
    void startPeer(QProcess& peer, const QStringList& arguments)
    {
        // The helper is copied because the build folder may be closed to the other user; an empty
        // result means the copy failed.
        const QString helper = test::RunnableCopy(programs, QStringLiteral(HANDOVER_PEER_EXECUTABLE));
        ASSERT_FALSE(helper.isEmpty());
        test::StartAsOtherUser(peer, helper, arguments);
        ASSERT_TRUE(peer.waitForStarted(10000));
    }

    // The order of the members matters: runtime and temp build their values from dir, and programs
    // is created before TMPDIR is redirected, so it lies outside the folders under test.
    QTemporaryDir dir;
    QTemporaryDir programs;
    ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.filePath("runtime")};
    ScopedEnv temp{"TMPDIR", dir.filePath("tmp")};
};

}  // namespace

// The socket's folder is one in which only this user can make names: no
// other user can take the socket's name before the program does.
TEST_F(HandOverSocketTest, SocketLivesInAFolderOnlyThisUserCanMakeNamesIn)
{
    struct Case {
        const char* name;
        // No value stands for a run without XDG_RUNTIME_DIR.
        std::optional<QString> runtimeDir;
        // Puts the row's obstacle in place after the loop has cleared the fall-back; false ends
        // the test.
        std::function<bool()> prepare;
        bool fallsBack;       // the folder is the one in TMPDIR
        const char* refusal;  // nullptr: a folder is found
        bool needsRoot = false;
    };
    // A poor runtime folder is passed over in silence, but a poor fall-back is an error since
    // nothing is left to try. So another user's folder gives no refusal as the runtime folder and
    // "it belongs to user nobody" as the fall-back.
    const Case cases[] = {
        {"runtime_folder_of_this_user", in("runtime"), [] { return true; }, false, nullptr},
        {"no_runtime_folder_makes_one_of_mode_0700", std::nullopt, [] { return true; }, true, nullptr},
        {"runtime_folder_others_may_write", in("tmp"), [] { return true; }, true, nullptr},
        {"relative_runtime_folder", QStringLiteral("runtime"), [] { return true; }, true, nullptr},
        {"own_folder_with_a_loose_mode_is_tightened", std::nullopt, [this] { return makeFolder(fallback(), 0755); },
         true, nullptr},
        {"a_link_in_its_place", std::nullopt, [this] { return QFile::link(in("runtime"), fallback()); }, true,
         "it is a link"},
        {"another_users_folder_in_its_place", std::nullopt,
         [this] { return makeFolder(fallback(), 0777) && test::GiveToOtherUser(fallback(), 0777); }, true,
         "it belongs to user nobody", true},
        {"another_users_runtime_folder", in("theirs"),
         [this] { return makeFolder(in("theirs"), 0700) && test::GiveToOtherUser(in("theirs"), 0700); }, true, nullptr,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !test::MayActAsAnotherUser()) {
            // Printed by hand because GTEST_SKIP would leave the whole test, and the rows that
            // need no root would go unchecked.
            std::printf("[  SKIPPED ] %s: %s\n", c.name, test::NotRootSkip);
            continue;
        }
        // The order matters: QFile::remove takes away a link left by an earlier row and fails on a
        // real folder, which the next line deletes. Deleting recursively first could go through
        // the link and empty the runtime folder.
        QFile::remove(fallback());
        QDir(fallback()).removeRecursively();
        ScopedEnv runtimeDir("XDG_RUNTIME_DIR", c.runtimeDir);
        ASSERT_TRUE(c.prepare());
        const HandOverFolder folder = FindHandOverFolder();
        if (c.refusal) {
            // A refusal must be visible in three ways: no path, an error naming both the reason
            // and the folder, and an empty server name.
            EXPECT_TRUE(folder.path.isEmpty());
            EXPECT_TRUE(folder.error.contains(c.refusal)) << folder.error.toStdString();
            EXPECT_TRUE(folder.error.contains(fallback())) << folder.error.toStdString();
            EXPECT_TRUE(SingleInstance::serverName(in("a.ini")).isEmpty());
            continue;
        }
        EXPECT_EQ(folder.path, c.fallsBack ? fallback() : in("runtime"));
        // The fall-back must end at 0700 whether it was newly made or stood at 0755 before.
        EXPECT_EQ(modeOf(folder.path), c.fallsBack ? 0700u : modeOf(in("runtime")));

        // The program's socket is made there, for this user alone.
        SingleInstance instance(in("a.ini"));
        ASSERT_TRUE(instance.tryHold());
        ASSERT_TRUE(instance.listen()) << instance.listenError().toStdString();
        const QString socket = SingleInstance::serverName(in("a.ini"));
        EXPECT_EQ(QFileInfo(socket).absolutePath(), folder.path);
        EXPECT_TRUE(QFileInfo::exists(socket));
    }
}

// A window whose socket cannot be made says so on a line, and runs on.
TEST_F(HandOverSocketTest, WindowSaysWhenItsSocketCannotBeMade)
{
    if (!test::MayActAsAnotherUser())
        GTEST_SKIP() << test::NotRootSkip;
    // Mode 0777 leaves the folder open to writing, so the refusal can come from its owner alone.
    ASSERT_TRUE(makeFolder(fallback(), 0777));
    ASSERT_TRUE(test::GiveToOtherUser(fallback(), 0777));

    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no runtime folder the program turns to the prepared fall-back. The offscreen platform
    // needs no display, and HOME and XDG_CONFIG_HOME keep the run away from the real user's files.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("TMPDIR"), in("tmp"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), in("config"));
    window.setProcessEnvironment(env);
    window.start(QStringLiteral(CO2MONITOR_EXECUTABLE), {QStringLiteral("--simulate"), in("a.ini")});
    ASSERT_TRUE(window.waitForStarted(10000));
    QByteArray errors;
    test::waitFor(
        [&] {
            // Reading empties the process's buffer, so the pieces are collected; the wanted words
            // may arrive split over two reads.
            errors += window.readAllStandardError();
            return errors.contains("cannot reach this window");
        },
        20000);
    EXPECT_EQ(window.state(), QProcess::Running) << "it runs on without its socket";
    window.terminate();
    if (!window.waitForFinished(15000))
        window.kill();
    errors += window.readAllStandardError();
    const QString text = QString::fromLocal8Bit(errors);
    EXPECT_TRUE(text.contains("later starts on this settings file cannot reach this window: " + fallback()
                              + " cannot hold the hand-over socket: it belongs to user nobody"))
        << text.toStdString();
    EXPECT_TRUE(QDir(fallback()).isEmpty()) << "nothing made in another user's folder";
}

// A socket at the expected name whose listener is another user's process
// is not handed anything.
TEST_F(HandOverSocketTest, LaterStartHandsNothingToAnotherUsersSocket)
{
    if (!test::MayActAsAnotherUser())
        GTEST_SKIP() << test::NotRootSkip;
    ASSERT_TRUE(makeFolder(in("theirs"), 0700));
    ASSERT_TRUE(test::GiveToOtherUser(in("theirs"), 0700));
    QProcess peer;
    startPeer(peer, {QStringLiteral("serve"), in("theirs/s")});
    // The peer prints its line after listen has succeeded, so from here on the socket file exists
    // and can be moved.
    ASSERT_TRUE(peer.waitForReadyRead(10000)) << peer.readAllStandardError().toStdString();
    ASSERT_EQ(peer.readLine().trimmed(), "listening");

    // However it came there: the kernel still names the listener.
    const QString name = SingleInstance::serverName(in("a.ini"));
    // A renamed socket stays bound to its listener. The name and folder are now the right ones,
    // and nothing but the identity of the listening process gives it away.
    ASSERT_EQ(::rename(QFile::encodeName(in("theirs/s")).constData(), QFile::encodeName(name).constData()), 0);
    EXPECT_EQ(SingleInstance::handOver(in("a.ini"), {QStringLiteral("/R")}, 2000),
              SingleInstance::HandOver::NotThisUser);
    ASSERT_TRUE(peer.waitForFinished(20000));
    // The peer prints a count once a connection has come, so 0 bytes means that the sender did
    // connect and left without writing even the length.
    EXPECT_EQ(peer.readAllStandardOutput().trimmed(), "received 0 bytes");
}

// The listener takes nothing from another user's process, even one that
// reaches its socket.
TEST_F(HandOverSocketTest, ListenerTakesNothingFromAnotherUser)
{
    if (!test::MayActAsAnotherUser())
        GTEST_SKIP() << test::NotRootSkip;
    SingleInstance instance(in("a.ini"));
    ASSERT_TRUE(instance.tryHold());
    ASSERT_TRUE(instance.listen());
    QSignalSpy handed(&instance, &SingleInstance::argumentsReceived);
    ASSERT_TRUE(makeFolder(in("theirs"), 0700));
    ASSERT_TRUE(test::GiveToOtherUser(in("theirs"), 0700));
    const QByteArray socket = QFile::encodeName(SingleInstance::serverName(in("a.ini")));
    // The runtime folder has mode 0700 and is closed to the peer, so a hard link gives the same
    // socket a second name in a folder it may enter.
    ASSERT_EQ(::link(socket.constData(), QFile::encodeName(in("theirs/s")).constData()), 0);
    // Connecting needs write permission on the socket. The mode belongs to the file and not to a
    // name, so this opens the linked name too.
    ASSERT_EQ(::chmod(socket.constData(), 0777), 0);

    QProcess peer;
    startPeer(peer, {QStringLiteral("send"), in("theirs/s")});
    // Waits with the event loop running: the listener is in this thread, and a blocking
    // waitForFinished would keep it from accepting and closing the connection.
    ASSERT_TRUE(test::waitFor([&] { return peer.state() == QProcess::NotRunning; }, 20000));
    // A peer that never got through would print "cannot connect", so this text also proves that
    // the connection was made.
    EXPECT_EQ(peer.readAllStandardOutput().trimmed(), "closed without an answer");
    // Gives a late signal time to arrive before its absence is checked.
    test::settle(100);
    EXPECT_EQ(handed.count(), 0);
}

// What a connection sends is read once, up to a bound; a connection that
// sends too much, something else, or nothing at all is closed.
TEST_F(HandOverSocketTest, HandOverIsBoundedAndReadOnce)
{
    const QStringList arguments{in("a.ini"), QStringLiteral("/R")};
    const QByteArray whole = SingleInstance::encodeHandOver(arguments);
    // Puts the true payload length in front, four bytes with the highest first, so that the bad
    // rows are turned down for their content and not for a wrong length.
    const auto framed = [](const QByteArray& payload) {
        QByteArray bytes(4, '\0');
        qToBigEndian<quint32>(quint32(payload.size()), bytes.data());
        return bytes + payload;
    };
    // QDataStream writes text as UTF-16: 60000 characters make 120000 bytes, plus four for the
    // list's count and four for the text's length, 120008 in all.
    QByteArray longList;
    {
        QDataStream out(&longList, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << QStringList{QString(60000, QLatin1Char('x'))};
    }
    // Claims 2147483647 texts in a payload of eight bytes, the last four being the length of one
    // empty text. A reader that believed the count could try to make room for them all.
    QByteArray hugeCount(4, '\0');
    qToBigEndian<quint32>(0x7fffffff, hugeCount.data());
    hugeCount += QByteArray(4, '\0');
    // A valid list without its old length, then one byte more. The new length counts that byte, so
    // the leftover shows up after the list has been read.
    QByteArray trailing = whole.mid(4) + 'x';

    struct Case {
        const char* name;
        QByteArray bytes;
        bool byteByByte;
        bool taken;
    };
    const Case cases[] = {
        {"whole_at_once", whole, false, true},
        {"one_byte_at_a_time", whole, true, true},
        {"longer_than_a_hand_over_may_be", framed(longList), false, false},
        {"more_texts_than_its_bytes_can_hold", framed(hugeCount), false, false},
        {"bytes_after_the_list", framed(trailing), false, false},
        {"nothing_at_all", QByteArray(), false, false},
    };
    // One listener serves all the rows, so a row also shows that the connection closed before it
    // did no lasting harm.
    SingleInstance instance(in("a.ini"));
    ASSERT_TRUE(instance.tryHold());
    ASSERT_TRUE(instance.listen());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit is for the whole message: a byte at a time on a loaded
        // machine may take longer than the short limit the closing rows want.
        instance.setIdleLimitMs(c.byteByByte ? 20000 : 300);
        // A new spy per row starts counting at zero.
        QSignalSpy handed(&instance, &SingleInstance::argumentsReceived);
        QLocalSocket client;
        client.connectToServer(SingleInstance::serverName(in("a.ini")));
        ASSERT_TRUE(client.waitForConnected(5000));
        if (c.byteByByte) {
            for (char byte : c.bytes) {
                client.write(&byte, 1);
                client.flush();
                // Lets the listener run between two bytes, so it really meets the message in
                // pieces.
                test::settle(1);
            }
        } else {
            // The empty row writes nothing here, so what closes it is the idle limit of 300 ms.
            client.write(c.bytes);
            client.flush();
        }
        ASSERT_TRUE(test::waitFor([&] { return client.state() != QLocalSocket::ConnectedState; }, 20000))
            << "the connection is closed";
        if (c.taken) {
            ASSERT_EQ(handed.count(), 1);
            EXPECT_EQ(handed.at(0).at(0).toStringList(), arguments);
            // The answer is still readable after the close, as the client has it in its buffer.
            EXPECT_EQ(client.readAll(), "+");
        } else {
            EXPECT_EQ(handed.count(), 0);
            EXPECT_TRUE(client.readAll().isEmpty());
        }
    }
    // The sending side has a bound as well: 10000 characters come to 20000 bytes in UTF-16, and
    // the caller is told TooLong.
    EXPECT_EQ(SingleInstance::handOver(in("a.ini"), {QString(10000, QLatin1Char('y'))}, 0),
              SingleInstance::HandOver::TooLong);
}

// Connections that send nothing hold only a few descriptors, and a real
// hand-over still gets through them.
TEST_F(HandOverSocketTest, CrowdOfSilentConnectionsMakesRoomForAHandOver)
{
    SingleInstance instance(in("a.ini"));
    ASSERT_TRUE(instance.tryHold());
    instance.setIdleLimitMs(120000);  // only the crowd's size closes them here
    ASSERT_TRUE(instance.listen());
    QSignalSpy handed(&instance, &SingleInstance::argumentsReceived);
    // Eight more than may wait, so exactly eight must be closed and the rest stay.
    const int crowd = SingleInstance::MaxWaitingConnections + 8;
    // Keeps the sockets open to the end of the test, so the hand-over below meets a listener that
    // is already full.
    std::vector<std::unique_ptr<QLocalSocket>> silent;
    for (int i = 0; i < crowd; ++i) {
        silent.push_back(std::make_unique<QLocalSocket>());
        silent.back()->connectToServer(SingleInstance::serverName(in("a.ini")));
        ASSERT_TRUE(silent.back()->waitForConnected(5000));
        test::settle(5);  // taken in the order they came
    }
    const auto closed = [&] {
        int count = 0;
        for (const auto& socket : silent)
            count += socket->state() != QLocalSocket::ConnectedState;
        return count;
    };
    ASSERT_TRUE(test::waitFor([&] { return closed() == 8; }, 20000)) << closed();
    // The crowd connected one by one, so the eight oldest are indexes 0 to 7.
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(silent[std::size_t(i)]->state(), QLocalSocket::ConnectedState) << "the oldest go first: " << i;

    // Runs in a thread of its own because handOver waits for an answer that the listener in this
    // thread has to give; called directly, it would hold up the event loop it depends on.
    std::future<SingleInstance::HandOver> later = std::async(
        std::launch::async, [this] { return SingleInstance::handOver(in("a.ini"), {QStringLiteral("/R")}, 10000); });
    // A wait of zero seconds just asks whether the result is there, so the event loop keeps
    // turning; get is called once it can no longer block.
    ASSERT_TRUE(
        test::waitFor([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
    EXPECT_EQ(later.get(), SingleInstance::HandOver::Taken);
    EXPECT_EQ(handed.count(), 1);
}

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <set>
#include <sys/resource.h>

#include "mqtt/broker.h"
#include "session/monitor_session.h"
#include "support/file_openings.h"
#include "support/loopback.h"
#include "support/program_run.h"
#include "support/relay_reader.h"
#include "support/small_disk.h"

using namespace co2;

namespace {

using test::freeLoopbackPort;

QByteArray readingScript(int pairs)
{
    QByteArray script = "interval 50\n";
    for (int i = 0; i < pairs; ++i)
        script += "42 12 89 DD 0D 00 00 00\n"   // 23.4 degrees
                  "50 04 D2 26 0D 00 00 00\n";  // CO2 1234 ppm
    return script;
}

QByteArray relayIni(quint16 port, const QString& saveFolder)
{
    return "[Option]\r\nSaveFolder=" + QDir::toNativeSeparators(saveFolder).toUtf8()
           + "/\r\n[InputPort]\r\nUSBenable=1\r\nUSBnum=1\r\n[OutputPort]\r\nTCPenable=1\r\nTCPport="
           + QByteArray::number(port) + "\r\n";
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// One GET to the program's HTTP port on loopback, the whole answer as it
// came; empty while nothing listens there yet (a connect to a port nothing
// listens on may connect the socket to itself).
QByteArray HttpGet(quint16 port, const QByteArray& path)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(1000) || socket.localPort() == port)
        return {};
    socket.write("GET " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(3000))
        answer += socket.readAll();
    return answer + socket.readAll();
}

// The built program with --headless, in an environment with no display at
// all. `descriptors` > 0: the program's descriptor limit, soft and hard, so
// that a few dozen clients take them all.
class HeadlessRun : public test::ProgramRun {
public:
    explicit HeadlessRun(const QStringList& arguments, rlim_t descriptors = 0)
        : ProgramRun(QStringLiteral(CO2MONITOR_EXECUTABLE),
                     QStringList{QStringLiteral("--headless"), QStringLiteral("--relay-listen=127.0.0.1")} + arguments,
                     {Display::None, descriptors})
    {}
};

int openDescriptors(const QProcess& process)
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(process.processId())).entryList(QDir::NoDotAndDotDot).size());
}

// The journal's warnings that new relay clients wait: one per stall.
int stalls(const QByteArray& journal)
{
    return int(journal.count("<4>Relay: new clients wait"));
}

// Idle clients of a port that never send or read.
struct Crowd {
    Crowd(quint16 port, int size)
    {
        for (int i = 0; i < size; ++i) {
            sockets.push_back(std::make_unique<QTcpSocket>());
            sockets.back()->connectToHost(QHostAddress::LocalHost, port);
        }
        test::waitFor(
            [&] {
                return std::all_of(sockets.begin(), sockets.end(), [](const auto& s) {
                    return s->state() == QAbstractSocket::ConnectedState
                           || s->state() == QAbstractSocket::UnconnectedState;
                });
            },
            5000);
    }
    int closedByTheServer() const
    {
        return int(std::count_if(sockets.begin(), sockets.end(),
                                 [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; }));
    }
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
};

}  // namespace

// The whole service without a display: readings reach the relay, SIGTERM
// saves the log and the settings and ends it with status 0, and what it
// has to say is on stderr in the service manager's priority form.
TEST(HeadlessTest, RelaysReadingsAndStopsInOrderOnSigterm)
{
    QTemporaryDir dir;
    const quint16 port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    writeFile(dir.filePath("sensor.txt"), readingScript(400));
    writeFile(dir.filePath("service.ini"), relayIni(port, dir.path()));
    HeadlessRun run({QStringLiteral("--simulate=") + dir.filePath("sensor.txt"), dir.filePath("service.ini"),
                     QStringLiteral("/S")});

    EXPECT_GE(test::Co2FramesFrom(port, 3), 3) << run.errors.toStdString();
    EXPECT_TRUE(run.stop()) << run.errors.toStdString();

    const QStringList saved = QDir(dir.path()).entryList({QStringLiteral("*.csv")}, QDir::Files);
    ASSERT_EQ(saved.size(), 1) << run.errors.toStdString();
    QFile csv(dir.filePath(saved.first()));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(csv.readAll().contains("1234")) << "the readings are in the saved log";

    QFile ini(dir.filePath("service.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("Version")) << "the settings were saved at the end";

    EXPECT_TRUE(run.errors.startsWith("<6>")) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("<6>Stopped")) << run.errors.toStdString();
}

// A stop that cannot save says so in the journal at error priority, with
// the file and the reason, and ends with the status that tells a service
// manager the log or the settings were lost.
TEST(HeadlessTest, AStopThatCannotSaveIsAnErrorLineAndTheExitStatus)
{
    enum class Fault { LogDiskFull, SettingsFolderGone };
    struct Case {
        const char* name;
        Fault fault;
    };
    const Case cases[] = {
        {"log_disk_full", Fault::LogDiskFull},
        {"settings_folder_deleted", Fault::SettingsFolderGone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SmallDisk disk;
        if (!disk.mounted())
            GTEST_SKIP() << disk.whyNot().toStdString();
        QTemporaryDir dir;
        const quint16 port = freeLoopbackPort();
        ASSERT_NE(port, 0);
        writeFile(dir.filePath("sensor.txt"), readingScript(400));
        ASSERT_TRUE(QDir(dir.path()).mkdir("conf"));
        const QString ini = dir.filePath("conf/service.ini");
        const QString saveFolder = c.fault == Fault::LogDiskFull ? disk.path() : dir.path();
        writeFile(ini, relayIni(port, saveFolder));
        HeadlessRun run({QStringLiteral("--simulate=") + dir.filePath("sensor.txt"), ini, QStringLiteral("/S")});
        EXPECT_GE(test::Co2FramesFrom(port, 3), 3) << run.errors.toStdString();
        if (c.fault == Fault::LogDiskFull)
            disk.fill();
        else
            ASSERT_TRUE(QDir(dir.filePath("conf")).removeRecursively());
        run.process.terminate();
        ASSERT_TRUE(test::waitFor([&] { return run.process.state() == QProcess::NotRunning; }, 15000));
        EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.process.exitCode(), ExitStatusNotSaved);
        const QByteArray expected = c.fault == Fault::LogDiskFull
                                        ? "<3>The log could not be saved as " + disk.path().toUtf8() + "/"
                                        : "<3>The settings could not be saved in " + ini.toUtf8() + ": "
                                              + std::strerror(ENOENT);
        EXPECT_TRUE(run.errors.contains(expected)) << run.errors.toStdString();
        if (c.fault == Fault::LogDiskFull)
            EXPECT_TRUE(run.errors.contains(QByteArray(".csv: ") + std::strerror(ENOSPC))) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains("<6>Stopped")) << "the rest of the stop ran";
    }
}

// A settings path whose bytes are not UTF-8 would be read as U+FFFD and
// name another file: either program refuses it, saying which, and makes
// no file.
TEST(HeadlessTest, ASettingsPathThatIsNotUtf8IsRefused)
{
    const char* const modes[] = {"window", "--headless"};
    for (const char* mode : modes) {
        SCOPED_TRACE(mode);
        QTemporaryDir dir;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        // The bytes FF FE can only be made outside Qt's text: printf makes them.
        process.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("exec \"$0\" $2 \"$(printf '%s/bad\\377\\376.ini' \"$1\")\" --simulate"),
                       QStringLiteral(CO2MONITOR_EXECUTABLE), dir.path(),
                       QString::fromLatin1(mode) == QLatin1String("window") ? QString() : QString::fromLatin1(mode)});
        ASSERT_TRUE(process.waitForFinished(15000));
        const QByteArray errors = process.readAllStandardError();
        EXPECT_EQ(process.exitCode(), 2) << errors.toStdString();
        EXPECT_TRUE(errors.contains("bad\\xff\\xfe.ini\" is not UTF-8")) << errors.toStdString();
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
            << "no file under another name";
    }
}

// Stops and starts in quick succession, as a service manager's restart
// does: every run's log is kept in a file of its own, and a run that logged
// nothing writes no file over them.
TEST(HeadlessTest, RestartsKeepEverySavedLog)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("sensor.txt"), readingScript(400));
    writeFile(dir.filePath("silent.txt"), "# no reports\n");
    for (const char* script : {"sensor.txt", "sensor.txt", "silent.txt"}) {
        const quint16 port = freeLoopbackPort();
        ASSERT_NE(port, 0);
        writeFile(dir.filePath("service.ini"), relayIni(port, dir.path()));
        HeadlessRun run({QStringLiteral("--simulate=") + dir.filePath(QString::fromLatin1(script)),
                         dir.filePath("service.ini"), QStringLiteral("/S")});
        if (QByteArray(script) == "sensor.txt")
            EXPECT_GE(test::Co2FramesFrom(port, 3), 3) << run.errors.toStdString();
        else
            EXPECT_TRUE(test::waitFor([&] { return run.errors.contains("<6>"); }, 15000)) << "it has started";
        EXPECT_TRUE(run.stop()) << run.errors.toStdString();
    }
    const QStringList saved = QDir(dir.path()).entryList({QStringLiteral("*.csv")}, QDir::Files);
    ASSERT_EQ(saved.size(), 2) << saved.join(QLatin1Char(' ')).toStdString();
    for (const QString& name : saved) {
        QFile csv(dir.filePath(name));
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
        EXPECT_TRUE(csv.readAll().contains("1234")) << name.toStdString();
    }
}

// Idle connections, from anywhere the relay listens, may not cost the log or
// the relay itself: clients beyond the cap are closed at once, a process out
// of descriptors says so once and goes on accepting once clients have left,
// and the stop's save still finds a descriptor for its file.
TEST(HeadlessTest, AFloodOfIdleClientsCostsNeitherTheRelayNorTheLog)
{
    const struct {
        const char* name;
        QByteArray extraOutput;  // more [OutputPort] keys
        rlim_t descriptors;      // 0: as the test runs
        int crowd;
        int closedAtOnce;
    } cases[] = {
        {"more_clients_than_the_cap", "MaxClients=4\r\n", 0, 12, 8},
        {"more_clients_than_descriptors", {}, 48, 60, 0},
    };
    // A crowd of sixty connects slowly on a loaded machine under the
    // sanitizers; the waits end as soon as what they wait for is there.
    constexpr int FloodBoundMs = 30000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const quint16 port = freeLoopbackPort();
        ASSERT_NE(port, 0);
        writeFile(dir.filePath("sensor.txt"), readingScript(2000));
        writeFile(dir.filePath("service.ini"), relayIni(port, dir.path()) + c.extraOutput);
        HeadlessRun run({QStringLiteral("--simulate=") + dir.filePath("sensor.txt"), dir.filePath("service.ini"),
                         QStringLiteral("/S")},
                        c.descriptors);
        ASSERT_GE(test::Co2FramesFrom(port, 1), 1) << run.errors.toStdString();
        test::settle(300);  // the reader's slot is free again

        {
            Crowd crowd(port, c.crowd);
            if (c.closedAtOnce > 0)
                EXPECT_TRUE(test::waitFor([&] { return crowd.closedByTheServer() == c.closedAtOnce; }, FloodBoundMs))
                    << crowd.closedByTheServer() << " closed";
            if (c.descriptors > 0)
                EXPECT_TRUE(test::waitFor([&] { return stalls(run.errors) == 1; }, FloodBoundMs))
                    << openDescriptors(run.process) << " descriptors open\n"
                    << run.errors.toStdString();
        }
        // The crowd has gone: a new reader is served again.
        EXPECT_GE(test::Co2FramesFrom(port, 2), 2) << run.errors.toStdString();

        // Stopped while a crowd holds every slot, the log is still saved.
        Crowd crowd(port, c.crowd);
        if (c.descriptors > 0)
            EXPECT_TRUE(test::waitFor([&] { return stalls(run.errors) == 2; }, FloodBoundMs))
                << openDescriptors(run.process) << " descriptors open\n"
                << run.errors.toStdString();
        EXPECT_TRUE(run.stop()) << run.errors.toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.csv")}, QDir::Files).size(), 1)
            << run.errors.toStdString();
        EXPECT_FALSE(run.errors.contains("could not be saved")) << run.errors.toStdString();
    }
}

// SIGHUP is a reload: the settings file is read again and the relay moves
// to the port it now names, and the service keeps running.
TEST(HeadlessTest, SighupReadsTheSettingsAgain)
{
    QTemporaryDir dir;
    const quint16 first = freeLoopbackPort();
    const quint16 second = freeLoopbackPort();
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    writeFile(dir.filePath("sensor.txt"), readingScript(2000));
    writeFile(dir.filePath("service.ini"), relayIni(first, dir.path()));
    HeadlessRun run({QStringLiteral("--simulate=") + dir.filePath("sensor.txt"), dir.filePath("service.ini")});
    ASSERT_GE(test::Co2FramesFrom(first, 1), 1) << run.errors.toStdString();

    writeFile(dir.filePath("service.ini"), relayIni(second, dir.path()));
    ::kill(pid_t(run.process.processId()), SIGHUP);
    EXPECT_GE(test::Co2FramesFrom(second, 1), 1) << run.errors.toStdString();
    EXPECT_EQ(run.process.state(), QProcess::Running);
    EXPECT_TRUE(run.stop()) << run.errors.toStdString();
}

// Each opening of the sensor is a journal line naming it, a reopening of
// the same sensor too: whoever reads the journal sees it tried again.
TEST(HeadlessTest, EachOpeningOfTheSensorIsAJournalLine)
{
    const QByteArray opened = "<6>CO2 monitor Ver1.00 (USB #1)\n";
    const struct {
        const char* name;
        std::function<void(QProcess&)> reopen;
    } cases[] = {
        {"a reload", [](QProcess& p) { ::kill(pid_t(p.processId()), SIGHUP); }},
        {"the data time-out", [](QProcess&) {}},  // seven seconds without a frame
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        writeFile(dir.filePath("sensor.txt"), "sleep 600000\n");  // silent
        writeFile(dir.filePath("service.ini"), "[Option]\r\nRetryTime=7\r\n");
        HeadlessRun run({QStringLiteral("--simulate=") + dir.filePath("sensor.txt"), dir.filePath("service.ini")});
        ASSERT_TRUE(test::waitFor([&] { return run.errors.count(opened) == 1; }, 15000)) << run.errors.toStdString();
        c.reopen(run.process);
        EXPECT_TRUE(test::waitFor([&] { return run.errors.count(opened) == 2; }, 20000)) << run.errors.toStdString();
        EXPECT_TRUE(run.stop()) << run.errors.toStdString();
    }
}

// The service reads its settings file once when it starts and once at a
// SIGHUP, the [MQTT] and [Metrics] sections with the rest, however many
// outputs it opens.
TEST(HeadlessTest, TheSettingsFileIsReadOnceAtTheStartAndAtEachReload)
{
    QTemporaryDir dir;
    const quint16 relayPort = freeLoopbackPort();
    const quint16 metricsPort = freeLoopbackPort();
    ASSERT_NE(relayPort, 0);
    ASSERT_NE(metricsPort, 0);
    writeFile(dir.filePath("sensor.txt"), readingScript(2000));
    const QString ini = dir.filePath("service.ini");
    writeFile(ini, relayIni(relayPort, dir.path()) + "[MQTT]\r\nEnable=1\r\nHost=127.0.0.1\r\nPort=1\r\n"
                       + "[Metrics]\r\nEnable=1\r\nPort=" + QByteArray::number(metricsPort) + "\r\n");
    test::FileOpenings openings(ini);
    ASSERT_TRUE(openings.watching());
    HeadlessRun run({QStringLiteral("--simulate=") + dir.filePath("sensor.txt"), ini});
    // Each opening ends with the relay's line, after the metrics endpoint's.
    const auto opened = [&](qsizetype times) {
        return test::waitFor([&] { return run.errors.count("<6>Relaying on port ") >= times; }, 20000);
    };
    ASSERT_TRUE(opened(1)) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("Metrics on http://")) << run.errors.toStdString();
    EXPECT_EQ(openings.take(), 1);

    ::kill(pid_t(run.process.processId()), SIGHUP);
    ASSERT_TRUE(opened(2)) << run.errors.toStdString();
    EXPECT_EQ(openings.take(), 1);
    EXPECT_TRUE(run.stop()) << run.errors.toStdString();
}

// A SIGHUP that comes while the ports are still being opened for the one
// before is kept, and the file is read once more when they are open: the
// service ends on the last edit, and saves that at its stop.
TEST(HeadlessTest, ASighupDuringAReloadIsKept)
{
    QTemporaryDir dir;
    test::StuckListener stuck;
    ASSERT_NE(stuck.port, 0);
    writeFile(dir.filePath("sensor.txt"), readingScript(4000));
    const struct {
        const char* name;
        QByteArray (*between)(quint16 relayPort, quint16 stuckPort, const QString& folder);
    } cases[] = {
        {"a reload", [](quint16 relayPort, quint16, const QString& folder) { return relayIni(relayPort, folder); }},
        {"a connect wait",
         [](quint16 relayPort, quint16 stuckPort, const QString&) {
             return "[InputPort]\r\nUSBenable=0\r\nTCPhost=127.0.0.1\r\nTCPport=" + QByteArray::number(stuckPort)
                    + "\r\n[OutputPort]\r\nTCPenable=1\r\nConnectTimeout=3000\r\nTCPport="
                    + QByteArray::number(relayPort) + "\r\n";
         }},
    };
    for (const auto& c : cases) {
        const quint16 first = freeLoopbackPort();
        const quint16 second = freeLoopbackPort();
        const quint16 last = freeLoopbackPort();
        writeFile(dir.filePath("service.ini"), relayIni(first, dir.path()));
        HeadlessRun run({QStringLiteral("--simulate=") + dir.filePath("sensor.txt"), dir.filePath("service.ini")});
        ASSERT_GE(test::Co2FramesFrom(first, 1), 1) << c.name << ": " << run.errors.toStdString();

        writeFile(dir.filePath("service.ini"), c.between(second, stuck.port, dir.path()));
        ::kill(pid_t(run.process.processId()), SIGHUP);
        test::settle(300);
        writeFile(dir.filePath("service.ini"), relayIni(last, dir.path()));
        ::kill(pid_t(run.process.processId()), SIGHUP);

        EXPECT_GE(test::Co2FramesFrom(last, 1), 1) << c.name << ": " << run.errors.toStdString();
        EXPECT_TRUE(run.stop()) << c.name << ": " << run.errors.toStdString();
        QFile ini(dir.filePath("service.ini"));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        EXPECT_TRUE(ini.readAll().contains("TCPport=" + QByteArray::number(last))) << c.name;
    }
}

// Errors the window shows in a box, or passes over silently, are logged as
// errors that say what is wrong, and the service goes on.
TEST(HeadlessTest, ErrorsAreLoggedAndTheServiceGoesOn)
{
    QTemporaryDir dir;
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const quint16 free = freeLoopbackPort();
    ASSERT_NE(free, 0);
    const QByteArray output = "[OutputPort]\r\nTCPenable=1\r\nTCPport=";
    const struct {
        const char* name;
        QByteArray settings;
        QList<QByteArray> logged;
        QByteArray notLogged;
    } cases[] = {
        {"relay port taken", relayIni(taken.serverPort(), dir.path()), {"<3>TCP server open error"}, {}},
        // The relay output does not depend on the input's port.
        {"remote port no number",
         "[InputPort]\r\nUSBenable=0\r\nTCPhost=127.0.0.1\r\nTCPport=abc\r\n" + output + QByteArray::number(free)
             + "\r\n",
         {"<3>Not a port number for the remote sensor 127.0.0.1: \"abc\"", "<3>TCP client open error",
          "<6>Relaying on port " + QByteArray::number(free) + "\n"},
         {}},
        // Port 0 is the system's pick: the log names the port clients can use.
        {"relay port 0", output + "0\r\n", {"<6>Relaying on port "}, "Relaying on port 0\n"},
        {"relay port no number", output + "17610 ; the relay\r\n", {"<3>TCP server open error"}, "Relaying"},
        {"metrics port out of range",
         "[Metrics]\r\nEnable=1\r\nPort=70000\r\n",
         {"<3>Metrics: not a port number 1-65535: \"70000\""},
         "Metrics on"},
        {"web port out of range",
         "[Web]\r\nEnable=1\r\nPort=70000\r\n",
         {"<3>Web: not a port number 1-65535: \"70000\""},
         "Live page on"},
        {"web address no address",
         "[Web]\r\nEnable=1\r\nAddress=house\r\n",
         {"<3>Web: not an address: house"},
         "Live page on"},
        {"web port taken",
         "[Web]\r\nEnable=1\r\nPort=" + QByteArray::number(taken.serverPort()) + "\r\n",
         {"<3>Web: cannot listen on 127.0.0.1 port " + QByteArray::number(taken.serverPort())},
         "Live page on"},
        {"mqtt port no number",
         "[MQTT]\r\nEnable=1\r\nHost=127.0.0.1\r\nPort=1883.0\r\n",
         {"<3>MQTT: not a port number 1-65535: \"1883.0\""},
         "127.0.0.1:1883"},
    };
    writeFile(dir.filePath("sensor.txt"), readingScript(400));
    for (const auto& c : cases) {
        writeFile(dir.filePath("service.ini"), c.settings);
        HeadlessRun run({QStringLiteral("--simulate=") + dir.filePath("sensor.txt"), dir.filePath("service.ini")});
        for (const QByteArray& line : c.logged)
            EXPECT_TRUE(test::waitFor([&] { return run.errors.contains(line); }, 15000))
                << c.name << ": " << run.errors.toStdString();
        EXPECT_EQ(run.process.state(), QProcess::Running) << c.name;
        EXPECT_TRUE(run.stop()) << c.name << ": " << run.errors.toStdString();
        if (!c.notLogged.isEmpty())
            EXPECT_FALSE(run.errors.contains(c.notLogged)) << c.name << ": " << run.errors.toStdString();
    }
}

// The desk monitor's readings in home automation: the headless program on a
// simulated sensor publishes readings and discovery messages to a real
// broker, and when it is killed the broker tells everyone it is offline.
TEST(HeadlessTest, PublishesToABrokerAndItsWillSaysOfflineWhenKilled)
{
    QTemporaryDir dir;
    test::Broker broker;
    test::Subscriber sub(broker.port());
    ASSERT_TRUE(sub.connected);
    writeFile(dir.filePath("service.ini"),
              "[OutputPort]\r\nTCPenable=0\r\n[MQTT]\r\nEnable=1\r\nHost=127.0.0.1\r\nPort="
                  + QByteArray::number(broker.port()) + "\r\nSensorId=desk\r\n");
    writeFile(dir.filePath("sensor.txt"), readingScript(2000));
    HeadlessRun run({QStringLiteral("--simulate=") + dir.filePath("sensor.txt"), dir.filePath("service.ini")});

    ASSERT_TRUE(sub.waitUntil([&] {
        return sub.on("co2monitor/desk/reading").size() >= 3
               && !sub.on("homeassistant/sensor/co2monitor_desk/co2/config").empty();
    })) << run.errors.toStdString();
    const QByteArray first = sub.on("co2monitor/desk/reading").front().payload;
    EXPECT_TRUE(first.startsWith("{\"co2\":1234,\"label\":")) << first.toStdString();
    EXPECT_TRUE(first.contains("\"temperature\":23.4,")) << first.toStdString();
    EXPECT_EQ(sub.on("co2monitor/desk/availability").back().payload, "online");

    run.process.kill();
    ASSERT_TRUE(sub.waitUntil([&] { return sub.on("co2monitor/desk/availability").back().payload == "offline"; }))
        << "the broker sends the last will";
}

QByteArray mqttIni(quint16 brokerPort, const QByteArray& extra = {})
{
    return "[OutputPort]\r\nTCPenable=0\r\n[MQTT]\r\nEnable=1\r\nHost=127.0.0.1\r\nPort="
           + QByteArray::number(brokerPort) + "\r\n" + extra;
}

// A config message's value for one key, as home automation reads it.
QString configField(const QByteArray& payload, const char* key)
{
    return QJsonDocument::fromJson(payload).object().value(QLatin1String(key)).toVariant().toString();
}

// Home automation keys a device by what its discovery messages say: across
// two starts on a Fahrenheit file, the temperature's unit is the one in use
// from the first message on, and the device keeps its name and ids while the
// sensor's label comes and goes. A sensor that falls silent is "offline"
// at the data time-out and "online" with the next reading.
TEST(HeadlessTest, HomeAutomationSeesOneStableDeviceThatGoesOfflineWhenTheSensorIsSilent)
{
    QTemporaryDir dir;
    test::Broker broker;
    writeFile(dir.filePath("service.ini"), "[Option]\r\nCelsius=0\r\n" + mqttIni(broker.port(), "SensorId=desk\r\n"));
    // Two readings, eleven seconds of silence (past the 8-s data time-out),
    // then readings again.
    writeFile(dir.filePath("sensor.txt"), readingScript(2) + "sleep 11000\n" + readingScript(2000));
    const std::string temperatureConfig = "homeassistant/sensor/co2monitor_desk/temperature/config";
    const std::string co2Config = "homeassistant/sensor/co2monitor_desk/co2/config";
    const std::string availability = "co2monitor/desk/availability";
    std::vector<QByteArray> configs;
    for (int start = 0; start < 2; ++start) {
        test::Subscriber sub(broker.port());
        ASSERT_TRUE(sub.connected);
        HeadlessRun run({QStringLiteral("--simulate=") + dir.filePath("sensor.txt"), dir.filePath("service.ini")});
        ASSERT_TRUE(sub.waitUntil([&] { return !sub.on("co2monitor/desk/reading").empty(); }))
            << run.errors.toStdString();
        for (const test::Received& r : sub.on(temperatureConfig)) {
            if (r.retain)
                continue;  // the last start's, kept by the broker
            EXPECT_EQ(configField(r.payload, "unit_of_measurement").toStdString(), "\xC2\xB0"
                                                                                   "F");
            configs.push_back(r.payload);
        }
        for (const test::Received& r : sub.on(co2Config))
            configs.push_back(r.payload);
        if (start == 1)
            break;
        ASSERT_TRUE(sub.waitUntil([&] { return sub.on(availability).back().payload == "offline"; }, 20000))
            << run.errors.toStdString();
        const std::size_t readingsBefore = sub.on("co2monitor/desk/reading").size();
        ASSERT_TRUE(sub.waitUntil([&] { return sub.on("co2monitor/desk/reading").size() > readingsBefore; }, 20000));
        EXPECT_EQ(sub.on(availability).back().payload, "online");
        EXPECT_TRUE(run.stop()) << run.errors.toStdString();
    }
    ASSERT_GE(configs.size(), 4u);
    for (const QByteArray& config : configs) {
        const QJsonObject device = QJsonDocument::fromJson(config).object().value(QLatin1String("device")).toObject();
        EXPECT_EQ(device.value(QLatin1String("name")).toString().toStdString(), "CO2 monitor desk")
            << config.toStdString();
        EXPECT_EQ(device.value(QLatin1String("identifiers")).toArray().first().toString().toStdString(),
                  "co2monitor_desk");
        EXPECT_EQ(configField(config, "expire_after").toStdString(), "16") << config.toStdString();
    }
}

// The simulated model with humidity through the whole service: its readings
// carry the humidity to MQTT, home automation is told of a humidity entity,
// the journal says so once, the metrics page has it as a ratio and the log
// saved at the stop has the fourth column. The label names its release.
TEST(HeadlessTest, TheModelWithHumidityReachesEveryOutput)
{
    QTemporaryDir dir;
    test::Broker broker;
    const quint16 metricsPort = freeLoopbackPort();
    ASSERT_NE(metricsPort, 0);
    const quint16 webPort = freeLoopbackPort();
    ASSERT_NE(webPort, 0);
    writeFile(dir.filePath("service.ini"), "[Option]\r\nSaveFolder=" + QDir::toNativeSeparators(dir.path()).toUtf8()
                                               + "/\r\n" + mqttIni(broker.port(), "SensorId=humid\r\n")
                                               + "[Metrics]\r\nEnable=1\r\nPort=" + QByteArray::number(metricsPort)
                                               + "\r\n[Web]\r\nEnable=1\r\nPort=" + QByteArray::number(webPort)
                                               + "\r\n");
    test::Subscriber sub(broker.port());
    ASSERT_TRUE(sub.connected);
    HeadlessRun run({QStringLiteral("--simulate-humidity"), dir.filePath("service.ini"), QStringLiteral("/S")});

    const std::string readings = "co2monitor/humid/reading";
    const std::string humidityConfig = "homeassistant/sensor/co2monitor_humid/humidity/config";
    QJsonObject reading;
    ASSERT_TRUE(sub.waitUntil(
        [&] {
            for (const test::Received& r : sub.on(readings)) {
                reading = QJsonDocument::fromJson(r.payload).object();
                if (reading.contains(QLatin1String("humidity")) && reading.contains(QLatin1String("temperature")))
                    return true;
            }
            return false;
        },
        20000))
        << run.errors.toStdString();
    const double humidity = reading.value(QLatin1String("humidity")).toDouble();
    EXPECT_GE(humidity, 30.0);
    EXPECT_LE(humidity, 60.0);
    EXPECT_TRUE(reading.value(QLatin1String("label")).toString().endsWith(QLatin1String(" (release 2.00)")))
        << reading.value(QLatin1String("label")).toString().toStdString();
    ASSERT_TRUE(sub.waitUntil([&] { return !sub.on(humidityConfig).empty(); }));
    const QByteArray config = sub.on(humidityConfig).back().payload;
    EXPECT_EQ(configField(config, "device_class").toStdString(), "humidity");
    EXPECT_EQ(configField(config, "unit_of_measurement").toStdString(), "%");
    EXPECT_EQ(configField(config, "state_class").toStdString(), "measurement");
    EXPECT_EQ(configField(config, "state_topic").toStdString(), readings);

    QByteArray metrics;
    ASSERT_TRUE(test::waitFor(
        [&] {
            metrics = HttpGet(metricsPort, "/metrics");
            return metrics.contains("\nco2monitor_relative_humidity_ratio 0.");
        },
        15000))
        << metrics.toStdString();
    EXPECT_TRUE(metrics.contains("# TYPE co2monitor_relative_humidity_ratio gauge\n"));
    // The live page's interface carries it too, in percent.
    const QByteArray web = HttpGet(webPort, "/api/reading");
    const QJsonObject webReading = QJsonDocument::fromJson(web.mid(web.indexOf("\r\n\r\n") + 4)).object();
    EXPECT_GE(webReading.value(QLatin1String("humidity")).toDouble(), 30.0) << web.toStdString();
    EXPECT_LE(webReading.value(QLatin1String("humidity")).toDouble(), 60.0) << web.toStdString();
    EXPECT_TRUE(test::waitFor([&] { return run.errors.contains("Readings with humidity: CO2 "); }, 10000));
    EXPECT_EQ(run.errors.count("Readings with humidity"), 1);
    EXPECT_TRUE(run.errors.contains(" % RH")) << run.errors.toStdString();
    // Three more readings, so the log surely holds lines with the humidity.
    const std::size_t seen = sub.on(readings).size();
    ASSERT_TRUE(sub.waitUntil([&] { return sub.on(readings).size() >= seen + 3; }, 20000));
    EXPECT_TRUE(run.stop()) << run.errors.toStdString();

    const QStringList saved = QDir(dir.path()).entryList({QStringLiteral("*.csv")}, QDir::Files);
    ASSERT_EQ(saved.size(), 1) << saved.join(QLatin1Char(' ')).toStdString();
    QFile csv(dir.filePath(saved.front()));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "DateTime, CO2(ppm), Temp(C), RH(%)\r");
    EXPECT_EQ(lines[1].count(", "), 3) << lines[1].toStdString();
}

// The live page's chart holds the saved files' readings too: a service
// started again after a reboot still shows the day behind it.
TEST(HeadlessTest, LivePageChartHoldsTheSavedReadings)
{
    QTemporaryDir dir;
    const quint16 webPort = freeLoopbackPort();
    ASSERT_NE(webPort, 0);
    const QDateTime saved = QDateTime::currentDateTime().addSecs(-2 * 3600);
    QByteArray csv = "DateTime, CO2(ppm), Temp(C)\r\n";
    for (int i = 0; i < 3; ++i)
        csv += saved.addSecs(i * 60).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")).toUtf8() + ",  777, 21.5\r\n";
    writeFile(dir.filePath(saved.toString(QStringLiteral("yyyy-MM-dd HH-mm")) + QStringLiteral(".csv")), csv);
    writeFile(dir.filePath("service.ini"), "[Option]\r\nSaveFolder=" + QDir::toNativeSeparators(dir.path()).toUtf8()
                                               + "/\r\n[Web]\r\nEnable=1\r\nPort=" + QByteArray::number(webPort)
                                               + "\r\n");
    writeFile(dir.filePath("sensor.txt"), readingScript(2000));
    HeadlessRun run({QStringLiteral("--simulate=") + dir.filePath("sensor.txt"), dir.filePath("service.ini")});

    QByteArray history;
    EXPECT_TRUE(test::waitFor(
        [&] {
            history = HttpGet(webPort, "/api/history?span=24h");
            return history.contains(",777]");
        },
        20000))
        << history.toStdString() << run.errors.toStdString();
    EXPECT_TRUE(test::waitFor([&] { return run.errors.contains("Live page: the chart holds "); }, 10000))
        << run.errors.toStdString();
    EXPECT_TRUE(run.stop()) << run.errors.toStdString();
}

// The sensor's label has one home: the relay's label reply, the label of
// each MQTT reading and the model home automation is told are the same text.
TEST(HeadlessTest, TheRelayAndHomeAutomationTellTheSameSensorLabel)
{
    QTemporaryDir dir;
    test::Broker broker;
    test::Subscriber sub(broker.port());
    ASSERT_TRUE(sub.connected);
    const quint16 relayPort = freeLoopbackPort();
    ASSERT_NE(relayPort, 0);
    writeFile(dir.filePath("service.ini"), "[OutputPort]\r\nTCPenable=1\r\nTCPport=" + QByteArray::number(relayPort)
                                               + "\r\n[MQTT]\r\nEnable=1\r\nHost=127.0.0.1\r\nPort="
                                               + QByteArray::number(broker.port()) + "\r\nSensorId=desk\r\n");
    writeFile(dir.filePath("sensor.txt"), readingScript(2000));
    HeadlessRun run({QStringLiteral("--simulate=") + dir.filePath("sensor.txt"), dir.filePath("service.ini")});
    ASSERT_TRUE(sub.waitUntil([&] { return !sub.on("co2monitor/desk/reading").empty(); })) << run.errors.toStdString();
    const QString mqttLabel = configField(sub.on("co2monitor/desk/reading").back().payload, "label");
    EXPECT_FALSE(mqttLabel.isEmpty());

    test::LoopbackPeer peer;
    ASSERT_TRUE(peer.connectTo(relayPort)) << run.errors.toStdString();
    peer.send("[[Q]]");
    RelayStreamParser parser;
    QByteArray relayLabel;
    bool answered = false;
    ASSERT_TRUE(test::waitFor([&] {
        for (const RelayMessage& m : parser.feed(std::exchange(peer.received, {})))
            if (m.kind == RelayMessage::Kind::Label) {
                relayLabel = m.label;
                answered = true;
            }
        return answered;
    }));
    EXPECT_EQ(QString::fromUtf8(relayLabel).toStdString(), mqttLabel.toStdString());

    const std::vector<test::Received>& configs = sub.on("homeassistant/sensor/co2monitor_desk/co2/config");
    ASSERT_FALSE(configs.empty());
    const QJsonObject device =
        QJsonDocument::fromJson(configs.back().payload).object().value(QLatin1String("device")).toObject();
    EXPECT_EQ(device.value(QLatin1String("model")).toString().toStdString(), mqttLabel.toStdString());
    EXPECT_TRUE(run.stop()) << run.errors.toStdString();
}

// Another SensorId after a reload takes the old device with it: the
// broker keeps no retained message of the old id.
TEST(HeadlessTest, AReloadWithAnotherSensorIdLeavesNoGhostDevice)
{
    QTemporaryDir dir;
    test::Broker broker;
    writeFile(dir.filePath("service.ini"), mqttIni(broker.port(), "SensorId=old\r\n"));
    writeFile(dir.filePath("sensor.txt"), readingScript(2000));
    test::Subscriber sub(broker.port());
    ASSERT_TRUE(sub.connected);
    HeadlessRun run({QStringLiteral("--simulate=") + dir.filePath("sensor.txt"), dir.filePath("service.ini")});
    ASSERT_TRUE(sub.waitUntil([&] { return !sub.on("homeassistant/sensor/co2monitor_old/co2/config").empty(); }))
        << run.errors.toStdString();

    writeFile(dir.filePath("service.ini"), mqttIni(broker.port(), "SensorId=new\r\n"));
    ::kill(pid_t(run.process.processId()), SIGHUP);
    ASSERT_TRUE(sub.waitUntil([&] { return !sub.on("homeassistant/sensor/co2monitor_new/co2/config").empty(); }))
        << run.errors.toStdString();
    EXPECT_TRUE(run.stop()) << run.errors.toStdString();

    test::Subscriber late(broker.port());
    ASSERT_TRUE(late.waitUntil([&] { return !late.on("homeassistant/sensor/co2monitor_new/co2/config").empty(); }));
    late.pump(300);
    for (const test::Received& r : late.messages)
        EXPECT_EQ(r.topic.find("/old/"), std::string::npos) << r.topic << " is still retained";
    EXPECT_TRUE(late.on("homeassistant/sensor/co2monitor_old/co2/config").empty());
}

// Two services on one machine, each with a settings file and a sensor of
// its own, are two devices whose ids stay the same at every start.
TEST(HeadlessTest, TwoServicesOnOneMachineAreTwoDevicesWithStableIds)
{
    QTemporaryDir dir;
    test::Broker broker;
    writeFile(dir.filePath("sensor.txt"), readingScript(2000));
    for (const char* name : {"hall.ini", "office.ini"})
        writeFile(dir.filePath(name), mqttIni(broker.port()));
    const auto uniqueIds = [&] {
        test::Subscriber sub(broker.port(), "homeassistant/#");
        std::set<QString> ids;
        HeadlessRun hall({QStringLiteral("--simulate=") + dir.filePath("sensor.txt"), dir.filePath("hall.ini")});
        HeadlessRun office({QStringLiteral("--simulate=") + dir.filePath("sensor.txt"), dir.filePath("office.ini")});
        sub.waitUntil([&] {
            ids.clear();
            for (const test::Received& r : sub.messages)
                if (!r.retain && !r.payload.isEmpty())
                    ids.insert(configField(r.payload, "unique_id"));
            return ids.size() == 4;
        });
        EXPECT_TRUE(hall.stop()) << hall.errors.toStdString();
        EXPECT_TRUE(office.stop()) << office.errors.toStdString();
        return ids;
    };
    const std::set<QString> first = uniqueIds();
    ASSERT_EQ(first.size(), 4u) << "two sensors of two devices";
    EXPECT_EQ(std::count_if(first.begin(), first.end(), [](const QString& id) { return id.contains("_hall_"); }), 2);
    EXPECT_EQ(std::count_if(first.begin(), first.end(), [](const QString& id) { return id.contains("_office_"); }), 2);
    EXPECT_EQ(uniqueIds(), first) << "the same ids at the next start";
}

// A topic prefix with a tab in it is told when the settings are read, and
// the readings go out under the default prefix instead of nowhere.
TEST(HeadlessTest, ATopicPrefixThatCannotBeATopicIsToldAndReadingsStillGoOut)
{
    QTemporaryDir dir;
    test::Broker broker;
    test::Subscriber sub(broker.port());
    ASSERT_TRUE(sub.connected);
    writeFile(dir.filePath("service.ini"),
              "[OutputPort]\r\nTCPenable=0\r\n[MQTT]\r\nEnable=1\r\nHost=127.0.0.1\r\nPort="
                  + QByteArray::number(broker.port()) + "\r\nTopicPrefix=co2\tmon\r\nSensorId=desk\r\n");
    writeFile(dir.filePath("sensor.txt"), readingScript(2000));
    HeadlessRun run({QStringLiteral("--simulate=") + dir.filePath("sensor.txt"), dir.filePath("service.ini")});

    EXPECT_TRUE(sub.waitUntil([&] { return sub.on("co2monitor/desk/reading").size() >= 3; }))
        << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("<3>MQTT: TopicPrefix \"co2\\tmon\" cannot be used in a topic: it holds a "
                                    "control character; \"co2monitor\" is used\n"))
        << run.errors.toStdString();
    EXPECT_TRUE(run.stop()) << run.errors.toStdString();
}

// The metrics endpoint answers a real HTTP request with the last reading
// and the counters, on loopback; other paths are not found. The
// temperature is the same series in degrees Celsius whichever unit is
// shown, and the reading's time a stamp.
TEST(HeadlessTest, MetricsEndpointAnswersAnHttpRequest)
{
    for (const char* celsius : {"1", "0"}) {
        SCOPED_TRACE(celsius);
        QTemporaryDir dir;
        const quint16 port = freeLoopbackPort();
        ASSERT_NE(port, 0);
        writeFile(dir.filePath("service.ini"), QByteArray("[Option]\r\nCelsius=") + celsius
                                                   + "\r\n[OutputPort]\r\nTCPenable=0\r\n[Metrics]\r\nEnable=1\r\nPort="
                                                   + QByteArray::number(port) + "\r\n");
        writeFile(dir.filePath("sensor.txt"), readingScript(2000));
        const qint64 started = QDateTime::currentSecsSinceEpoch();
        HeadlessRun run({QStringLiteral("--simulate=") + dir.filePath("sensor.txt"), dir.filePath("service.ini")});

        const auto get = [&](const QByteArray& path) { return HttpGet(port, path); };
        QByteArray answer;
        ASSERT_TRUE(test::waitFor(
            [&] {
                answer = get("/metrics");
                return answer.contains("co2monitor_co2_ppm 1234") && answer.contains("co2monitor_temperature_celsius");
            },
            15000))
            << answer.toStdString() << run.errors.toStdString();
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n"));
        EXPECT_TRUE(answer.contains("\nco2monitor_temperature_celsius 23.41\n")) << answer.toStdString();
        EXPECT_FALSE(answer.contains("unit="));
        const qsizetype stamp = answer.indexOf("\nco2monitor_last_reading_timestamp_seconds ");
        ASSERT_GE(stamp, 0) << answer.toStdString();
        const double time = answer.mid(stamp).split(' ').value(1).split('\n').value(0).toDouble();
        EXPECT_GE(time, double(started - 1));
        EXPECT_LE(time, double(QDateTime::currentSecsSinceEpoch() + 1));
        EXPECT_TRUE(answer.contains("# TYPE co2monitor_frames_received_total counter\n"));
        EXPECT_TRUE(answer.contains("co2monitor_frames_invalid_total 0\n"));
        EXPECT_TRUE(answer.contains("co2monitor_relay_clients 0\n"));
        EXPECT_TRUE(get("/other").startsWith("HTTP/1.1 404"));
        EXPECT_TRUE(run.stop()) << run.errors.toStdString();
    }
}

// --headless hands the process over to the service executable, which maps
// no GUI library: not the toolkit's widgets, drawing or charts, nor what
// they pull in for a display and fonts.
TEST(HeadlessTest, TheRunningServiceMapsNoGuiLibrary)
{
    QTemporaryDir dir;
    const quint16 port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    writeFile(dir.filePath("sensor.txt"), readingScript(400));
    writeFile(dir.filePath("service.ini"), relayIni(port, dir.path()));
    HeadlessRun run({QStringLiteral("--simulate=") + dir.filePath("sensor.txt"), dir.filePath("service.ini")});
    // Readings on the relay: the hand-off is over and everything is loaded.
    ASSERT_GE(test::Co2FramesFrom(port, 3), 3) << run.errors.toStdString();

    const QString proc = QStringLiteral("/proc/%1/").arg(run.process.processId());
    EXPECT_TRUE(QFileInfo(proc + "exe").symLinkTarget().endsWith(QLatin1String("/co2monitor-service")));
    QFile maps(proc + "maps");
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    ASSERT_TRUE(mapped.contains("libQt6Core")) << "the maps are those of the running program";
    const char* const guiLibraries[] = {"libQt6Gui",   "libQt6Widgets", "libQt6Charts", "libQt6OpenGL", "libX11",
                                        "libxcb",      "libxkbcommon",  "libGL",        "libEGL",       "libfontconfig",
                                        "libfreetype", "libpng",        "libharfbuzz",  "platforms/"};
    for (const char* library : guiLibraries)
        EXPECT_FALSE(mapped.contains(QByteArray("/") + library)) << library;
    EXPECT_TRUE(run.stop()) << run.errors.toStdString();
}

// The built executables copied into a folder of their own, where the
// program keeps its settings file when it is given none.
struct ProgramCopy {
    explicit ProgramCopy(bool withService)
    {
        const QString built = QStringLiteral(CO2MONITOR_EXECUTABLE);
        QFile::copy(built, dir.filePath("co2monitor"));
        if (withService)
            QFile::copy(QFileInfo(built).absolutePath() + "/co2monitor-service", dir.filePath("co2monitor-service"));
    }
    QString program() const { return dir.filePath("co2monitor"); }

    QTemporaryDir dir;
};

// Without the service executable beside it, --headless says so and ends
// with status 1 rather than opening a window.
TEST(HeadlessTest, AMissingServiceExecutableIsTold)
{
    const ProgramCopy copy(false);
    QProcess process;
    process.start(copy.program(), {QStringLiteral("--headless"), QStringLiteral("--version")});
    ASSERT_TRUE(process.waitForFinished(15000));
    EXPECT_EQ(process.exitCode(), 1);
    const QByteArray errors = process.readAllStandardError();
    EXPECT_TRUE(errors.contains(copy.dir.filePath("co2monitor-service").toLocal8Bit())) << errors.toStdString();
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
}

// Handed over, the service keeps the settings file the one executable kept:
// beside co2monitor and named after it.
TEST(HeadlessTest, TheServiceKeepsItsSettingsBesideTheProgram)
{
    const ProgramCopy copy(true);
    QProcess process;
    process.start(copy.program(), {QStringLiteral("--headless"), QStringLiteral("--simulate")});
    QByteArray errors;
    ASSERT_TRUE(test::waitFor(
        [&] {
            errors += process.readAllStandardError();
            return errors.contains("<6>");
        },
        15000));
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(15000));
    errors += process.readAllStandardError();
    EXPECT_EQ(process.exitCode(), 0) << errors.toStdString();
    EXPECT_TRUE(QFile::exists(copy.dir.filePath("co2monitor.ini"))) << errors.toStdString();
    EXPECT_FALSE(QFile::exists(copy.dir.filePath("co2monitor-service.ini")));
}

// Without a window nothing goes to a desktop: each crossing of a warning
// level is a journal line instead.
TEST(HeadlessTest, CrossingsOfTheWarningLevelsAreJournalLines)
{
    QTemporaryDir dir;
    QByteArray script = "interval 100\n";
    for (const char* co2 : {"50 03 20 73 0D 00 00 00",     // 800 ppm
                            "50 04 D2 26 0D 00 00 00",     // 1234 ppm: above level 1
                            "50 06 40 96 0D 00 00 00",     // 1600 ppm: above level 2
                            "50 03 20 73 0D 00 00 00"}) {  // 800 ppm: fine again
        for (int i = 0; i < 3; ++i)
            script += QByteArray(co2) + "\n";
    }
    writeFile(dir.filePath("sensor.txt"), script);
    writeFile(dir.filePath("service.ini"), "[Option]\r\nALM1=1000\r\nALM2=1500\r\n");
    HeadlessRun run({QStringLiteral("--simulate=") + dir.filePath("sensor.txt"), dir.filePath("service.ini")});
    EXPECT_TRUE(test::waitFor([&] { return run.errors.contains("air is fine again"); }, 15000))
        << run.errors.toStdString();
    EXPECT_TRUE(run.stop());
    EXPECT_TRUE(run.errors.contains("<4>CO2 1,234 ppm: above warning level 1 (1000 ppm), time to air the room\n"))
        << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("<4>CO2 1,600 ppm: above warning level 2 (1500 ppm), time to air the room\n"));
    EXPECT_TRUE(run.errors.contains("<6>CO2 800 ppm: air is fine again\n"));
    EXPECT_EQ(run.errors.count("above warning level"), 2);
}

// The live page of the service reading a relay: the relay's label, with a
// script tag and quotes in it, reaches the page and the interface as text.
// Crowds of browsers at a low descriptor limit: open event streams take no
// more than their share, so the relay's reader is served while they stay;
// idle ones that take every descriptor stall the page's accepting with one
// journal line, and once they are closed the relay and the page serve again.
TEST(HeadlessTest, LivePageShowsARelaysLabelAsTextAndACrowdStarvesNothing)
{
    const QByteArray label = R"(<script>alert("x")</script> 'q')";
    QTcpServer upstream;
    ASSERT_TRUE(upstream.listen(QHostAddress::LocalHost, 0));
    std::vector<std::unique_ptr<QTcpSocket>> fed;
    QTimer frames;
    QObject::connect(&upstream, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = upstream.nextPendingConnection()) {
            fed.emplace_back(s);
            QObject::connect(s, &QTcpSocket::readyRead, [s, &label] {
                if (s->readAll().contains("[[Q]]"))
                    s->write("[[" + label + "]]");
            });
        }
    });
    QObject::connect(&frames, &QTimer::timeout, [&] {
        for (const auto& s : fed)
            if (s->state() == QAbstractSocket::ConnectedState)
                s->write(QByteArray::fromHex("5004D2260D000000") + "\r\n");  // CO2 1234 ppm
    });
    frames.start(200);

    const struct {
        const char* name;
        QByteArray request;  // what each of the crowd sends
        rlim_t descriptors;
        int crowd;
        bool stalls;
    } cases[] = {
        {"streams_held_open", "GET /api/events HTTP/1.1\r\nHost: a\r\n\r\n", 64, 80, false},
        {"idle_connections", {}, 36, 60, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const quint16 relayPort = freeLoopbackPort();
        const quint16 webPort = freeLoopbackPort();
        ASSERT_NE(relayPort, 0);
        ASSERT_NE(webPort, 0);
        writeFile(dir.filePath("service.ini"),
                  "[Option]\r\nSaveFolder=" + dir.path().toUtf8()
                      + "/\r\n[InputPort]\r\nUSBenable=0\r\nTCPhost=127.0.0.1\r\nTCPport="
                      + QByteArray::number(upstream.serverPort())
                      + "\r\n[OutputPort]\r\nTCPenable=1\r\nTCPport=" + QByteArray::number(relayPort)
                      + "\r\n[Web]\r\nEnable=1\r\nPort=" + QByteArray::number(webPort) + "\r\n");
        HeadlessRun run({dir.filePath("service.ini")}, c.descriptors);

        const auto get = [&](const QByteArray& path) { return HttpGet(webPort, path); };
        QByteArray json;
        ASSERT_TRUE(test::waitFor(
            [&] {
                json = get("/api/reading");
                return json.contains(R"("co2":1234)") && json.contains(R"("sensor":"\u003c)");
            },
            15000))
            << json.toStdString() << run.errors.toStdString();
        EXPECT_TRUE(json.contains(R"("sensor":"\u003cscript\u003ealert(\"x\")\u003c/script\u003e 'q'")"))
            << json.toStdString();
        const QByteArray page = get("/");
        EXPECT_TRUE(
            page.contains(R"(<dd id="sensor">&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &#39;q&#39;</dd>)"))
            << page.toStdString();
        EXPECT_FALSE(page.contains("<script>alert"));

        {
            Crowd crowd(webPort, c.crowd);
            if (!c.request.isEmpty())
                for (const auto& s : crowd.sockets)
                    s->write(c.request);
            test::settle(500);
            if (c.stalls)
                EXPECT_TRUE(test::waitFor([&] { return run.errors.count("<4>Web: new browsers wait") >= 1; }, 5000))
                    << openDescriptors(run.process) << " descriptors open\n"
                    << run.errors.toStdString();
            else
                EXPECT_GE(test::Co2FramesFrom(relayPort, 2), 2) << openDescriptors(run.process) << " descriptors open\n"
                                                                << run.errors.toStdString();
            if (!c.request.isEmpty()) {
                const auto streams = std::count_if(crowd.sockets.begin(), crowd.sockets.end(), [](const auto& s) {
                    s->waitForReadyRead(50);
                    return s->peek(12) == "HTTP/1.1 200";
                });
                EXPECT_GE(streams, 1);
                EXPECT_LE(streams, qint64(c.descriptors / 4)) << "streams take their share of descriptors only";
            }
        }
        EXPECT_GE(test::Co2FramesFrom(relayPort, 2), 2) << run.errors.toStdString();
        EXPECT_TRUE(test::waitFor([&] { return get("/api/reading").contains(R"("co2":1234)"); }, 15000))
            << run.errors.toStdString();
        EXPECT_TRUE(run.stop()) << run.errors.toStdString();
    }
}

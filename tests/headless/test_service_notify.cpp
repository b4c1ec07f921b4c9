#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "mqtt/broker.h"
#include "support/loopback.h"
#include "support/program_run.h"

using namespace co2;

namespace {

// The manager's end of the notification protocol: a datagram socket whose
// name the service is given as NOTIFY_SOCKET.
class NotifySocket {
public:
    // `abstract`: a name in the abstract namespace, given as "@name".
    NotifySocket(const QString& path, bool abstract)
    {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        std::memcpy(address.sun_path + (abstract ? 1 : 0), name.constData(), size_t(name.size()));
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + size_t(name.size()));
        if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), length) == 0)
            environmentValue = (abstract ? QStringLiteral("@") : QString()) + path;
    }
    ~NotifySocket() { ::close(m_fd); }

    // Every datagram that has come, one message each.
    const std::vector<std::string>& messages()
    {
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(m_fd, buffer, sizeof buffer, 0)) > 0)
            m_messages.emplace_back(buffer, size_t(n));
        return m_messages;
    }
    int count(const std::string& message)
    {
        const auto& all = messages();
        return int(std::count(all.begin(), all.end(), message));
    }
    bool has(const std::string& prefix)
    {
        const auto& all = messages();
        return std::any_of(all.begin(), all.end(), [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
    }

    QString environmentValue;  // empty when the socket could not be bound

private:
    int m_fd = -1;
    std::vector<std::string> m_messages;
};

struct NotifyCase {
    const char* name;
    bool abstractSocket;
    // WATCHDOG_PID: none (the watchdog is the service's), or another
    // process's, whose watchdog the service must not feed.
    bool watchdogForAnotherProcess;
};

void PrintTo(const NotifyCase& row, std::ostream* out)
{
    *out << row.name;
}

class ServiceNotifyTest : public ::testing::TestWithParam<NotifyCase> {};

bool Accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(2000);
}

}  // namespace

// READY=1 only once the relay output and the metrics endpoint accept
// connections, then keep-alives at half the watchdog interval (only for a
// watchdog meant for this process), the last reading as the status, and
// STOPPING=1 at SIGTERM.
TEST_P(ServiceNotifyTest, TellsTheManagerItsLife)
{
    const NotifyCase& row = GetParam();
    QTemporaryDir dir;
    NotifySocket manager(dir.filePath(QStringLiteral("notify")), row.abstractSocket);
    ASSERT_FALSE(manager.environmentValue.isEmpty()) << std::strerror(errno);
    const quint16 relayPort = test::freeLoopbackPort();
    // Each probe's port is free again once it is closed: two probes may
    // name the same one.
    quint16 metricsPort = test::freeLoopbackPort();
    for (int i = 0; i < 10 && metricsPort == relayPort; ++i)
        metricsPort = test::freeLoopbackPort();
    ASSERT_NE(relayPort, 0);
    ASSERT_NE(metricsPort, relayPort);
    ASSERT_NE(metricsPort, 0);
    QFile ini(dir.filePath(QStringLiteral("service.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Option]\r\nSaveFolder=" + dir.path().toUtf8()
              + "/\r\n[OutputPort]\r\nTCPenable=1\r\nTCPport=" + QByteArray::number(relayPort)
              + "\r\n[Metrics]\r\nEnable=1\r\nPort=" + QByteArray::number(metricsPort) + "\r\n");
    ini.close();
    QFile script(dir.filePath(QStringLiteral("sensor.txt")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("interval 50\n");
    for (int i = 0; i < 400; ++i)
        script.write("42 12 89 DD 0D 00 00 00\n"    // 23.4 degrees
                     "50 04 D2 26 0D 00 00 00\n");  // CO2 1234 ppm
    script.close();

    // The service executable as systemd starts it.
    test::ProgramRun service(QStringLiteral(CO2MONITOR_SERVICE_EXECUTABLE),
                             {QStringLiteral("--relay-listen=127.0.0.1"),
                              QStringLiteral("--simulate=") + script.fileName(), ini.fileName(), QStringLiteral("/S")},
                             {test::ProgramRun::Display::Inherited, 0, [&](QProcessEnvironment& env) {
                                  env.insert(QStringLiteral("NOTIFY_SOCKET"), manager.environmentValue);
                                  env.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("200000"));
                                  if (row.watchdogForAnotherProcess)
                                      env.insert(QStringLiteral("WATCHDOG_PID"), QString::number(::getpid()));
                                  else
                                      env.remove(QStringLiteral("WATCHDOG_PID"));
                              }});
    const QByteArray& journal = service.errors;

    ASSERT_TRUE(test::waitFor([&] { return manager.count("READY=1") > 0; }, 20000)) << journal.toStdString();
    // The opening waits with messages after each step: a READY=1 sent before
    // its end would find the ports still closed here.
    EXPECT_TRUE(Accepts(relayPort)) << "the relay output is open at READY=1";
    EXPECT_TRUE(Accepts(metricsPort)) << "the metrics endpoint is open at READY=1";

    EXPECT_TRUE(test::waitFor([&] { return manager.has("STATUS=CO2 1234 ppm, 23.4 °C"); }, 20000))
        << journal.toStdString();
    if (row.watchdogForAnotherProcess) {
        // A reading comes every 100 ms and took longer than a keep-alive
        // interval to arrive.
        EXPECT_EQ(manager.count("WATCHDOG=1"), 0);
    } else {
        EXPECT_TRUE(test::waitFor([&] { return manager.count("WATCHDOG=1") >= 3; }, 20000));
    }
    // The journal comes through a pipe of its own, maybe after the status.
    EXPECT_TRUE(test::waitFor([&] { return journal.contains("<6>Readings arrive: CO2 1234 ppm"); }, 20000))
        << journal.toStdString();

    EXPECT_TRUE(service.stop()) << "status 0 after SIGTERM\n" << journal.toStdString();
    EXPECT_TRUE(manager.has("STOPPING=1"));
}

INSTANTIATE_TEST_SUITE_P(Sockets, ServiceNotifyTest,
                         ::testing::Values(NotifyCase{"PathSocket", false, false},
                                           NotifyCase{"AbstractSocketWatchdogOfAnotherProcess", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

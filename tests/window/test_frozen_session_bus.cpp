/*
 * Runs the built program as a separate process against a private X server and a session bus that
 * does not answer, once for each kind of such bus. The test prepares a settings file and a script
 * of sensor data in a temporary directory and hands over the display and the bus through the
 * environment. From then on it watches from outside: the relay port, the error output, the exit
 * status and the files left behind. Without Xvfb or a usable bus it is skipped, not failed.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "support/event_wait.h"
#include "support/loopback.h"
#include "support/test_session_bus.h"

using co2::test::freeLoopbackPort;
using co2::test::TestSessionBus;

namespace {

// A private X display: Xvfb picks a free number itself, unless
// CO2_TEST_DISPLAY names the one to use.
class PrivateDisplay {
public:
    // Blocks until the server can be used or the wait runs out. On each way out that fails, name
    // stays empty, which the caller has to check.
    PrivateDisplay()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return;
        const QString fixed = qEnvironmentVariable("CO2_TEST_DISPLAY");
        QStringList arguments{QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24"),
                              QStringLiteral("-nolisten"), QStringLiteral("tcp")};
        // With -displayfd 1 the server writes the number it chose to its standard output, which is
        // read below. The two prepends run in reverse, so that the option ends up before its
        // value.
        if (fixed.isEmpty())
            arguments.prepend(QStringLiteral("1")), arguments.prepend(QStringLiteral("-displayfd"));
        else
            arguments.prepend(QStringLiteral(":") + fixed);
        m_server.start(QStringLiteral("Xvfb"), arguments);
        if (!m_server.waitForStarted(5000))
            return;
        if (!fixed.isEmpty()) {
            // Up once its socket is there.
            const QString socket = QStringLiteral("/tmp/.X11-unix/X") + fixed;
            if (co2::test::waitForEvents([&] { return QFile::exists(socket); }, 10000))
                name = QStringLiteral(":") + fixed;
            return;
        }
        // Waits for a whole line, at most 100 times 100 ms, about ten seconds. If none comes, the
        // number read below is empty and so name stays empty.
        for (int i = 0; i < 100 && !m_server.canReadLine(); ++i)
            m_server.waitForReadyRead(100);
        const QString number = QString::fromUtf8(m_server.readLine()).trimmed();
        if (!number.isEmpty())
            name = QStringLiteral(":") + number;
    }
    ~PrivateDisplay()
    {
        // Asks the server to end first and kills it if it is still there after five seconds, so
        // that none outlives the test.
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
    }

    QString name;  // empty: no display

private:
    QProcess m_server;
};

// A probe to be repeated: each call makes a new connection, waits up to 200 ms and drops it on
// return.
bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

}  // namespace

// The program on the X platform, where both the accessibility bridge (at the
// first show) and the panel icon reach for the session bus, with a bus that
// takes connections and never answers. The window and the relay come up
// regardless, readings are logged, and SIGTERM ends it in order: the log and
// the settings saved, status 0. Waiting would take a minute or more.
TEST(FrozenSessionBusTest, TheWindowAndTheRelayComeUpAndSigtermSaves)
{
    const TestSessionBus::Kind kinds[] = {TestSessionBus::Kind::StoppedDaemon, TestSessionBus::Kind::SocketNeverRead};
    for (const TestSessionBus::Kind kind : kinds) {
        SCOPED_TRACE(kind == TestSessionBus::Kind::StoppedDaemon ? "stopped_daemon" : "socket_never_read");
        // A fresh server for each kind. The program's process object is declared later and so is
        // destroyed earlier, before its display goes.
        PrivateDisplay display;
        if (display.name.isEmpty())
            GTEST_SKIP() << "no Xvfb (Debian package xvfb)";
        TestSessionBus bus(kind);
        if (bus.address.isEmpty())
            GTEST_SKIP() << bus.whyNot().toStdString();

        QTemporaryDir dir;
        // The port is settled before the program starts, since it goes into the settings file and
        // is then polled from here.
        const quint16 port = freeLoopbackPort();
        ASSERT_NE(port, 0);
        QFile script(dir.filePath("sensor.txt"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("interval 50\n");
        for (int i = 0; i < 400; ++i)
            script.write("42 12 89 DD 0D 00 00 00\n50 04 D2 26 0D 00 00 00\n");
        script.close();
        const QString ini = dir.filePath("co2monitor.ini");
        QFile settings(ini);
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        // The icon setting makes the program reach for the bus a second time, the save folder puts
        // the log where the count of .csv files looks, and the port is the one polled below.
        settings.write("[Option]\r\nTrayIcon=1\r\nSaveFolder=" + dir.path().toUtf8()
                       + "\r\n[OutputPort]\r\nTCPenable=1\r\nTCPport=" + QByteArray::number(port) + "\r\n");
        // Closed before the start so that the whole text is on disk when the program reads it; the
        // same object is opened again at the end to read what was saved.
        settings.close();

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display.name);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
        // The display and the bus of the desktop the test runs on are replaced or removed, so that
        // the program reaches the prepared ones.
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        program.setProcessEnvironment(env);
        QByteArray errors;
        // Collects the output as it arrives; it serves both the check for the warning and the
        // messages of failed checks.
        QObject::connect(&program, &QProcess::readyReadStandardError,
                         [&] { errors += program.readAllStandardError(); });
        program.start(QStringLiteral(CO2MONITOR_EXECUTABLE),
                      {ini, QStringLiteral("--simulate=") + script.fileName(),
                       QStringLiteral("--relay-listen=127.0.0.1"), QStringLiteral("/S")});
        ASSERT_TRUE(program.waitForStarted(5000));

        // Far less than the bus's own time-outs, far more than a start takes.
        EXPECT_TRUE(co2::test::waitForEvents([&] { return accepts(port); }, 20000))
            << "the relay is not up: " << errors.toStdString();
        // There is no further wait for this text: it must have arrived by the time the relay
        // accepts.
        EXPECT_TRUE(errors.contains("the session bus does not answer")) << errors.toStdString();
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(client.waitForConnected(5000));
        QByteArray relayed;
        QObject::connect(&client, &QTcpSocket::readyRead, [&] { relayed += client.readAll(); });
        EXPECT_TRUE(co2::test::waitForEvents([&] { return relayed.size() >= 40; }, 20000)) << "readings flow";

        // Sends SIGTERM on Unix. The wait after it keeps handling events, so the last error output
        // is still collected.
        program.terminate();
        ASSERT_TRUE(co2::test::waitForEvents([&] { return program.state() == QProcess::NotRunning; }, 20000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.csv")}, QDir::Files).size(), 1) << "the log saved";
        ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
        // The text written above has no such word, so finding it shows that the program wrote the
        // file anew.
        EXPECT_TRUE(settings.readAll().contains("Version")) << "the settings saved";
    }
}

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/loopback.h"
#include "support/program_run.h"
#include "support/relay_reader.h"

namespace co2 {
namespace {

using test::ProgramRun;

// The libraries a running process has mapped, by file name.
QStringList mappedLibraries(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString name = QString::fromUtf8(line.mid(line.lastIndexOf('/') + 1));
        if (name.contains(QLatin1String(".so")) && !names.contains(name))
            names.append(name);
    }
    return names;
}

// Which of the libraries starts with one of the prefixes.
QStringList matching(const QStringList& libraries, const QStringList& prefixes)
{
    QStringList found;
    for (const QString& library : libraries)
        for (const QString& prefix : prefixes)
            if (library.startsWith(prefix))
                found.append(library);
    return found;
}

// A sensor script in the folder: a CO2 reading every 50 ms for 20 s.
QString readingScript(const QTemporaryDir& dir)
{
    QFile script(dir.filePath("sensor.txt"));
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write(QByteArray("interval 50\n") + QByteArray("50 04 D2 26 0D 00 00 00\n").repeated(400));
    return script.fileName();
}

}  // namespace

// The MQTT client with its TLS libraries, and the charts with the toolkit's
// OpenGL parts, cost memory all day: a program maps them only once MQTT is
// enabled or the chart opened, both in the window program and in the service.
TEST(ProgramMapsTest, TheMqttAndChartLibrariesAreMappedOnlyOnceUsed)
{
    const QStringList mqttLibraries{"libco2mqtt.so", "libmosquitto.so", "libssl.so", "libcrypto.so"};
    const QStringList chartLibraries{"libco2chart.so", "libQt6Charts.so", "libQt6OpenGL"};
    struct Case {
        const char* name;
        const char* executable;
        ProgramRun::Display display;
        bool mqtt;
    };
    const Case cases[] = {
        {"window program", CO2MONITOR_EXECUTABLE, ProgramRun::Display::Offscreen, false},
        {"window program publishing", CO2MONITOR_EXECUTABLE, ProgramRun::Display::Offscreen, true},
        {"service", CO2MONITOR_SERVICE_EXECUTABLE, ProgramRun::Display::None, false},
        {"service publishing", CO2MONITOR_SERVICE_EXECUTABLE, ProgramRun::Display::None, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const quint16 port = test::freeLoopbackPort();
        ASSERT_NE(port, 0);
        const QString script = readingScript(dir);
        ASSERT_FALSE(script.isEmpty());
        QFile ini(dir.filePath("maps.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // Nothing listens on port 1: the publisher that tries it has been made.
        ini.write("[Option]\r\nDevNumChgMsg=0\r\n[OutputPort]\r\nTCPenable=1\r\nTCPport=" + QByteArray::number(port)
                  + "\r\n[MQTT]\r\nEnable=" + (c.mqtt ? "1" : "0") + "\r\nHost=127.0.0.1\r\nPort=1\r\n");
        ini.close();
        ProgramRun run(
            QString::fromUtf8(c.executable),
            {QStringLiteral("--relay-listen=127.0.0.1"), QStringLiteral("--simulate=") + script, ini.fileName()},
            {c.display});

        ASSERT_GE(test::Co2FramesFrom(port, 2), 2) << run.errors.toStdString();
        if (c.mqtt)
            ASSERT_TRUE(test::waitFor([&] { return run.errors.contains("MQTT: cannot connect to 127.0.0.1:1"); }))
                << run.errors.toStdString();
        const QStringList mapped = mappedLibraries(run.process.processId());
        ASSERT_FALSE(mapped.isEmpty());
        EXPECT_EQ(matching(mapped, chartLibraries), QStringList());
        if (c.mqtt)
            EXPECT_EQ(matching(mapped, {"libco2mqtt.so", "libmosquitto.so"}).size(), 2)
                << mapped.join(' ').toStdString();
        else
            EXPECT_EQ(matching(mapped, mqttLibraries), QStringList());
        EXPECT_TRUE(run.stop()) << run.errors.toStdString();
    }
}

// A module that is there but cannot be loaded (found first here through the
// library path) is one error line that says why, in either program, and
// the readings go on as before.
TEST(ProgramMapsTest, AnMqttModuleThatCannotBeLoadedIsOneLineAndTheReadingsGoOn)
{
    struct Case {
        const char* name;
        const char* executable;
        ProgramRun::Display display;
    };
    const Case cases[] = {
        {"window program", CO2MONITOR_EXECUTABLE, ProgramRun::Display::Offscreen},
        {"service", CO2MONITOR_SERVICE_EXECUTABLE, ProgramRun::Display::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QFile broken(dir.filePath("libco2mqtt.so"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a library\n");
        broken.close();
        const quint16 port = test::freeLoopbackPort();
        ASSERT_NE(port, 0);
        QFile ini(dir.filePath("maps.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Option]\r\nDevNumChgMsg=0\r\n[OutputPort]\r\nTCPenable=1\r\nTCPport=" + QByteArray::number(port)
                  + "\r\n[MQTT]\r\nEnable=1\r\nHost=127.0.0.1\r\nPort=1\r\n");
        ini.close();
        ProgramRun run(QString::fromUtf8(c.executable),
                       {QStringLiteral("--relay-listen=127.0.0.1"), QStringLiteral("--simulate=") + readingScript(dir),
                        ini.fileName()},
                       {c.display, 0,
                        [&](QProcessEnvironment& env) { env.insert(QStringLiteral("LD_LIBRARY_PATH"), dir.path()); }});

        EXPECT_GE(test::Co2FramesFrom(port, 2), 2) << run.errors.toStdString();
        const QByteArray said = "<3>MQTT: cannot load the MQTT module: " + broken.fileName().toUtf8();
        EXPECT_EQ(run.errors.count(said), 1) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains("; no reading is published")) << run.errors.toStdString();
        EXPECT_TRUE(run.stop()) << run.errors.toStdString();
    }
}

}  // namespace co2

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "support/loopback.h"
#include "support/program_run.h"
#include "support/relay_reader.h"

using namespace co2;
using test::freeLoopbackPort;
using test::RelayReader;

namespace {

// One run of the built program, with its own settings file.
std::unique_ptr<test::ProgramRun> startInstance(const QString& iniPath, const QByteArray& ini, QStringList arguments)
{
    QFile file(iniPath);
    if (file.open(QIODevice::WriteOnly))
        file.write(ini);
    file.close();
    return std::make_unique<test::ProgramRun>(QStringLiteral(CO2MONITOR_EXECUTABLE),
                                              arguments << QStringLiteral("--relay-listen=127.0.0.1") << iniPath,
                                              test::ProgramRun::Options{});
}

}  // namespace

TEST(TwoInstancesTest, TheSecondShowsTheFirstsReadingsAndLabel)
{
    QTemporaryDir dir;
    const quint16 firstPort = freeLoopbackPort();
    const quint16 secondPort = freeLoopbackPort();
    ASSERT_NE(firstPort, 0);
    ASSERT_NE(secondPort, 0);
    // The first reads the simulated sensor and relays it; the second takes
    // its input from the first and relays what it shows.
    const auto first = startInstance(dir.filePath("first.ini"),
                                     "[InputPort]\r\nUSBenable=1\r\nUSBnum=1\r\n[OutputPort]\r\nTCPenable=1\r\nTCPport="
                                         + QByteArray::number(firstPort) + "\r\n",
                                     {QStringLiteral("--simulate")});
    RelayReader atFirst;
    ASSERT_TRUE(atFirst.connectTo(firstPort));
    atFirst.askForLabel();
    // A simulated sensor that is never opened keeps real devices out of it.
    QFile noSensor(dir.filePath("no-sensor.txt"));
    ASSERT_TRUE(noSensor.open(QIODevice::WriteOnly));
    noSensor.close();
    const auto second = startInstance(
        dir.filePath("second.ini"),
        "[InputPort]\r\nUSBenable=0\r\nTCPhost=127.0.0.1\r\nTCPport=" + QByteArray::number(firstPort)
            + "\r\n[OutputPort]\r\nTCPenable=1\r\nTCPport=" + QByteArray::number(secondPort) + "\r\n",
        {QStringLiteral("--simulate=") + dir.filePath("no-sensor.txt")});
    RelayReader atSecond;
    ASSERT_TRUE(atSecond.connectTo(secondPort)) << second->errors.toStdString();
    atSecond.askForLabel();

    ASSERT_TRUE(test::waitFor([&] { return atSecond.co2Frames() >= 2 && !atSecond.label.isEmpty(); }, 30000))
        << atSecond.frames.size() << " frames, label " << atSecond.label.toStdString() << "\n"
        << first->errors.toStdString() << second->errors.toStdString();
    ASSERT_TRUE(test::waitFor([&] { return !atFirst.label.isEmpty(); }));
    EXPECT_EQ(atSecond.label, atFirst.label);
    // Every frame the second passed on came from the first, in its order.
    auto from = atFirst.frames.begin();
    for (const SensorFrame& f : atSecond.frames) {
        from = std::find(from, atFirst.frames.end(), f);
        ASSERT_NE(from, atFirst.frames.end());
    }

    EXPECT_TRUE(second->stop()) << second->errors.toStdString();
    EXPECT_TRUE(first->stop()) << first->errors.toStdString();
}

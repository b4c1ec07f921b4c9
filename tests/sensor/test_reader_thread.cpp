#include <gtest/gtest.h>

#include <QDir>

#include "link_fixture.h"
#include "sensor/hid_thread.h"
#include "sensor/hidapi_backend.h"
#include "support/scramble.h"

using namespace co2;
using namespace co2::test;

namespace {

QString reportLine(const SensorFrame& f)
{
    QStringList bytes;
    for (const std::uint8_t b : f)
        bytes << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
    return bytes.join(QLatin1Char(' '));
}

SimulatedDevice scriptedSensor(const QString& scriptText)
{
    SimulatedDevice d = Sensor(QStringLiteral("/dev/hidraw0"));
    ScriptParseResult parsed = ParseSensorScript(scriptText);
    EXPECT_TRUE(parsed.script.has_value()) << parsed.error.toStdString();
    d.script = std::move(parsed.script);
    return d;
}

// Frames as the GUI thread receives them.
struct Received {
    void attach(SensorLink& link)
    {
        link.SetFrameHandler([this](const SensorFrame& f) {
            frames.push_back(f);
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                offGuiThread = true;
        });
    }
    std::vector<SensorFrame> frames;
    bool offGuiThread = false;
};

int entriesIn(const QString& dir)
{
    return static_cast<int>(QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

void restForReaderPasses(int passes)
{
    QThread::msleep(static_cast<unsigned long>(passes * FailedReadPauseMs + 50));
}

}  // namespace

TEST(ReaderThreadTests, TenThousandReportsArriveCompleteAndInOrder)
{
    constexpr int Reports = 10000;
    QString script = QStringLiteral("interval 0\n");
    for (int i = 0; i < Reports; ++i)
        script += reportLine(PlainFrame(ItemCo2, static_cast<unsigned>(i))) + QLatin1Char('\n');
    LinkFixture f({scriptedSensor(script)});
    Received received;
    received.attach(*f.link);
    f.link->ScanSensors();
    f.link->OpenSensor(1);
    ASSERT_TRUE(f.link->SensorOpen());
    ASSERT_TRUE(WaitUntil([&] { return received.frames.size() >= Reports; }, 120000)) << received.frames.size();
    EXPECT_EQ(received.frames.size(), static_cast<std::size_t>(Reports));
    EXPECT_FALSE(received.offGuiThread);
    for (int i = 0; i < Reports; ++i) {
        if (received.frames[static_cast<std::size_t>(i)] != PlainFrame(ItemCo2, static_cast<unsigned>(i))) {
            ADD_FAILURE() << "frame " << i << " out of order or changed";
            break;
        }
    }
}

TEST(ReaderThreadTests, ReportsAreReadOnlyOnceAFrameHandlerIsRegistered)
{
    LinkFixture f({Sensor(QStringLiteral("/dev/hidraw0"))});
    f.link->ScanSensors();
    f.link->OpenSensor(1);
    // a short report and a full one with bytes after the frame
    f.backend->injectReport(0, QByteArray::fromHex("5001"));
    f.backend->injectReport(0, QByteArray::fromHex("50032073"
                                                   "0d000000"
                                                   "ffff")
                                   + QByteArray(56, '\x7f'));
    restForReaderPasses(3);
    EXPECT_EQ(f.backend->readCalls(0), 0);

    Received received;
    received.attach(*f.link);
    ASSERT_TRUE(WaitUntil([&] { return received.frames.size() == 2; }));
    EXPECT_EQ(received.frames[0], (SensorFrame{0x50, 0x01, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(received.frames[1], PlainFrame(ItemCo2, 800));
}

TEST(ReaderThreadTests, ClosingWaitsForTheReadInProgressAndTheReaderThenRests)
{
    LinkFixture f({Sensor(QStringLiteral("/dev/hidraw0"))});  // open but silent
    Received received;
    received.attach(*f.link);
    f.link->ScanSensors();
    for (int round = 0; round < 5; ++round) {
        f.link->OpenSensor(1);
        ASSERT_TRUE(f.link->SensorOpen());
        ASSERT_TRUE(WaitUntil([&] { return f.backend->readsInProgress(0) == 1; }));
        f.link->CloseSensor();
        EXPECT_EQ(f.backend->closedDuringRead(0), 0) << round;
        EXPECT_EQ(f.backend->openHandles(0), 0);
    }
    const long long reads = f.backend->readCalls(0);
    restForReaderPasses(3);
    EXPECT_EQ(f.backend->readCalls(0), reads);
    EXPECT_TRUE(received.frames.empty());
}

TEST(ReaderThreadTests, SensorPulledOutWhileBeingRead)
{
    QString script = QStringLiteral("interval 0\n");
    for (unsigned v : {500u, 501u, 502u})
        script += reportLine(PlainFrame(ItemCo2, v)) + QLatin1Char('\n');
    script += QStringLiteral("unplug\n");
    LinkFixture f({scriptedSensor(script)});
    Received received;
    received.attach(*f.link);
    int changes = 0;
    bool changeOffGuiThread = false;
    f.link->SetDeviceChangeHandler([&] {
        ++changes;
        changeOffGuiThread = QThread::currentThread() != QCoreApplication::instance()->thread();
        f.link->CheckSensorCount();
    });
    f.link->ScanSensors();
    f.link->OpenSensor(1);
    ASSERT_TRUE(WaitUntil([&] { return changes == 1 && received.frames.size() == 3; }));
    EXPECT_FALSE(changeOffGuiThread);
    // reports queued before the unplug still arrive; the failed reads after
    // it give nothing, and the only box is the count check's
    restForReaderPasses(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(received.frames.size(), 3u);
    EXPECT_EQ(received.frames[2], PlainFrame(ItemCo2, 502));
    ASSERT_EQ(f.host.told.size(), 1u);
    EXPECT_EQ(f.host.told[0].message.text, QStringLiteral("CO2 sensor is not connected"));
    EXPECT_TRUE(f.host.told[0].noneLeft);
    f.link->CloseSensor();
    EXPECT_EQ(f.backend->openHandles(), 0);
    EXPECT_EQ(f.backend->closedDuringRead(0), 0);
}

TEST(ReaderThreadTests, ShutdownDropsFramesNotYetHandedOver)
{
    LinkFixture f({Sensor(QStringLiteral("/dev/hidraw0"))});
    Received received;
    received.attach(*f.link);
    int changes = 0;
    f.link->SetDeviceChangeHandler([&] { ++changes; });
    f.link->ScanSensors();
    f.link->OpenSensor(1);
    // The reader waits in its first read, so that every report below is
    // counted from there whether the thread was quick to start or not.
    const QDeadlineTimer started(20000);
    while (f.backend->readsInProgress(0) == 0 && !started.hasExpired())
        QThread::msleep(1);
    ASSERT_EQ(f.backend->readsInProgress(0), 1);
    const long long before = f.backend->readCalls(0);
    for (unsigned v = 0; v < 5; ++v)
        f.backend->injectReport(0, QByteArray(reinterpret_cast<const char*>(PlainFrame(ItemCo2, v).data()), 8));
    // Wait, without running the GUI thread's events, until the reader has
    // taken all five (the read it waited in, then four more) and is reading
    // again: the frames are queued, not delivered.
    const auto readingAgain = [&] {
        return f.backend->readCalls(0) >= before + 5 && f.backend->readsInProgress(0) == 1;
    };
    const QDeadlineTimer deadline(20000);
    while (!readingAgain() && !deadline.hasExpired())
        QThread::msleep(1);
    ASSERT_TRUE(readingAgain()) << f.backend->readCalls(0) - before << " reads";

    f.link->Shutdown();
    EXPECT_EQ(f.backend->openHandles(), 0);
    f.backend->setPresent(0, false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(received.frames.empty());
    EXPECT_EQ(changes, 0);
    f.link->Shutdown();  // a second call does nothing
}

TEST(ReaderThreadTests, NothingIsLeftBehindAfterManyCycles)
{
    const QString tasks = QStringLiteral("/proc/self/task");
    const QString files = QStringLiteral("/proc/self/fd");
    {
        SimulatedDevice sensor = Sensor(QStringLiteral("/dev/hidraw0"));
        sensor.drifting = true;
        sensor.driftIntervalMs = 1;
        LinkFixture f({sensor});
        Received received;
        received.attach(*f.link);
        f.link->ScanSensors();
        // The first opening starts the sensor's own player thread; once a
        // frame came, the reader thread has set itself up too.
        f.link->OpenSensor(1);
        ASSERT_TRUE(WaitUntil([&] { return !received.frames.empty(); }));
        f.link->CloseSensor();
        const int threads = entriesIn(tasks);
        const int descriptors = entriesIn(files);
        for (int cycle = 0; cycle < 100; ++cycle) {
            f.link->OpenSensor(1);
            ASSERT_TRUE(f.link->SensorOpen());
            if (cycle % 10 == 0) {
                const std::size_t seen = received.frames.size();
                ASSERT_TRUE(WaitUntil([&] { return received.frames.size() > seen; }));
            }
            f.link->CloseSensor();
        }
        EXPECT_EQ(f.backend->openHandles(), 0);
        EXPECT_EQ(f.backend->closedDuringRead(0), 0);
        EXPECT_TRUE(WaitUntil([&] { return entriesIn(tasks) <= threads; })) << entriesIn(tasks);
        EXPECT_EQ(entriesIn(files), descriptors);
    }
    // Whole links over the system's devices: reader thread and udev monitor.
    const auto makeAndDrop = [] {
        FixedUserLocale locale;
        TestHost host;
        SensorLink link(std::make_unique<HidapiBackend>(), locale, host);
        link.ScanSensors();
        link.OpenSensor(1);
    };
    makeAndDrop();
    const int threads = entriesIn(tasks);
    const int descriptors = entriesIn(files);
    for (int i = 0; i < 20; ++i)
        makeAndDrop();
    // A joined thread leaves the process list a moment after wait() returns,
    // so the baseline may still count one; a leak would add twenty.
    EXPECT_TRUE(WaitUntil([&] { return entriesIn(tasks) <= threads; })) << entriesIn(tasks);
    EXPECT_EQ(entriesIn(files), descriptors);
}

TEST(ReaderThreadTests, FailedReadsAfterAnUnplugArePacedNotSpun)
{
    LinkFixture f({scriptedSensor(QStringLiteral("unplug\n"))});
    Received received;
    received.attach(*f.link);
    int changes = 0;
    f.link->SetDeviceChangeHandler([&] { ++changes; });
    f.link->ScanSensors();
    f.link->OpenSensor(1);
    ASSERT_TRUE(WaitUntil([&] { return changes == 1; }));
    // Left open, the pulled-out sensor fails every read at once: one read a
    // pause, never a core spinning.
    const long long before = f.backend->readCalls(0);
    const int passes = 5;
    restForReaderPasses(passes);
    const long long reads = f.backend->readCalls(0) - before;
    EXPECT_GE(reads, 1);
    EXPECT_LE(reads, 2 * (passes + 1));
    f.link->CloseSensor();
}

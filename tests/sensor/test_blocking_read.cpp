#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "link_fixture.h"
#include "sensor/hid_thread.h"
#include "sensor/hidraw_reader.h"

using namespace co2;
using namespace co2::test;
using namespace std::chrono_literals;

namespace {

// Long enough for any read or change to end on a loaded machine; only a hang
// goes past it.
constexpr auto HangBound = 2s;

// One reading end and the means to drive it from the device's side.
class Line {
public:
    virtual ~Line() = default;
    virtual int read(HidReport& out) = 0;
    virtual void wake() = 0;
    virtual void send(const QByteArray& report) = 0;
    virtual void hangUp() = 0;
};

// The hidraw reader on a datagram socket pair standing in for the node: one
// write is one report, and closing the far end is the node going away.
class SocketLine final : public Line {
public:
    SocketLine()
    {
        int ends[2] = {-1, -1};
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
        m_reader = HidrawReader::adopt(ends[0]);
        EXPECT_TRUE(m_reader);
        m_far = ends[1];
    }
    ~SocketLine() override { hangUp(); }
    int read(HidReport& out) override { return m_reader->read(out.data(), out.size()); }
    void wake() override { m_reader->wake(); }
    void send(const QByteArray& report) override
    {
        EXPECT_EQ(::write(m_far, report.constData(), static_cast<std::size_t>(report.size())), report.size());
    }
    void hangUp() override
    {
        if (m_far >= 0)
            ::close(m_far);
        m_far = -1;
    }

private:
    std::unique_ptr<HidrawReader> m_reader;
    int m_far = -1;
};

// A handle on the simulated sensor; pulling the sensor out is the hang-up.
class SimulatedLine final : public Line {
public:
    SimulatedLine() : m_backend({Sensor(QStringLiteral("sim/0"))})
    {
        m_device = m_backend.open(QStringLiteral("sim/0")).device;
        EXPECT_TRUE(m_device);
    }
    int read(HidReport& out) override { return m_device->read(out.data(), out.size()); }
    void wake() override { m_device->wake(); }
    void send(const QByteArray& report) override { m_backend.injectReport(0, report); }
    void hangUp() override { m_backend.setPresent(0, false); }

private:
    SimulatedBackend m_backend;
    std::unique_ptr<HidDevice> m_device;
};

struct Kind {
    const char* name;
    std::function<std::unique_ptr<Line>()> make;
};

const Kind Kinds[] = {
    {"hidraw_reader", [] { return std::unique_ptr<Line>(std::make_unique<SocketLine>()); }},
    {"simulated", [] { return std::unique_ptr<Line>(std::make_unique<SimulatedLine>()); }},
};

// A read in a thread of its own. Should it not end in time, a wake ends it,
// so a broken read fails the test instead of hanging it.
class PendingRead {
public:
    explicit PendingRead(Line& line)
        : m_line(line), m_result(std::async(std::launch::async, [this] { return m_line.read(report); }))
    {}
    ~PendingRead()
    {
        if (m_result.valid() && m_result.wait_for(0s) != std::future_status::ready)
            m_line.wake();
    }
    // The read's result; nullopt when it did not end within the bound.
    std::optional<int> result()
    {
        if (m_result.wait_for(HangBound) != std::future_status::ready)
            return std::nullopt;
        return m_result.get();
    }
    HidReport report{};

private:
    Line& m_line;
    std::future<int> m_result;
};

const QByteArray Frame = QByteArray::fromHex("5003207300000000");

// Gives a read begun in another thread the time to reach its wait. The tests
// pass whether or not it got there; they only cover less when it did not.
void letTheReadStart()
{
    std::this_thread::sleep_for(50ms);
}

}  // namespace

TEST(BlockingReadTests, ReadsWaitForAReportOrAWakeAndFailWhenTheDeviceGoes)
{
    for (const Kind& kind : Kinds) {
        SCOPED_TRACE(kind.name);
        const std::unique_ptr<Line> line = kind.make();

        {  // a report written while the read waits
            PendingRead read(*line);
            letTheReadStart();
            line->send(Frame);
            EXPECT_EQ(read.result(), 8);
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(read.report.data()), 8), Frame);
            EXPECT_EQ(read.report[8], 0);
        }
        {  // a wake ends a waiting read without a report
            PendingRead read(*line);
            letTheReadStart();
            line->wake();
            EXPECT_EQ(read.result(), 0);
        }
        // A wake with no read waiting ends the next read at once, and only
        // that one: the report queued meanwhile comes with the read after.
        line->wake();
        line->send(Frame);
        {
            PendingRead woken(*line);
            EXPECT_EQ(woken.result(), 0);
        }
        {
            PendingRead read(*line);
            EXPECT_EQ(read.result(), 8);
        }
        // Reports sent before a hang-up are still read; then reads fail.
        line->send(QByteArray::fromHex("42"));
        line->hangUp();
        for (const int expected : {1, -1, -1}) {
            PendingRead read(*line);
            EXPECT_EQ(read.result(), expected);
        }
    }
}

TEST(BlockingReadTests, AHangUpEndsAWaitingRead)
{
    for (const Kind& kind : Kinds) {
        SCOPED_TRACE(kind.name);
        const std::unique_ptr<Line> line = kind.make();
        PendingRead read(*line);
        letTheReadStart();
        line->hangUp();
        EXPECT_EQ(read.result(), -1);
    }
}

TEST(BlockingReadTests, ChangingTheDeviceOrStoppingEndsAWaitingReadAtOnce)
{
    // What the GUI thread may do while the reader waits on a quiet sensor.
    struct Case {
        const char* name;
        std::function<void(THIDthread&, HidDeviceInfo& open, const HidDeviceInfo& other)> act;
        int openHandlesAfter;  // of the first sensor
    };
    const Case cases[] = {
        {"close",
         [](THIDthread& r, HidDeviceInfo& open, const HidDeviceInfo&) {
             r.changeReaderDevice([&](HidDeviceInfo& reader) {
                 open.handle.reset();
                 ResetDeviceInfo(reader);
             });
         },
         0},
        {"switch_to_another_sensor",
         [](THIDthread& r, HidDeviceInfo& open, const HidDeviceInfo& other) {
             r.changeReaderDevice([&](HidDeviceInfo& reader) {
                 open.handle.reset();
                 reader = other;
             });
         },
         0},
        {"handler_removed", [](THIDthread& r, HidDeviceInfo&, const HidDeviceInfo&) { r.setHandlerRegistered(false); },
         1},
        {"stop", [](THIDthread& r, HidDeviceInfo&, const HidDeviceInfo&) { r.stop(); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedBackend backend({Sensor(QStringLiteral("sim/0")), Sensor(QStringLiteral("sim/1"))});
        std::atomic<int> reports{0};
        THIDthread reader([&](const HidReport&) { ++reports; });
        reader.start();
        reader.setHandlerRegistered(true);
        HidDeviceInfo open = backend.enumerate().at(0);
        open.handle = backend.open(open.path).device;
        HidDeviceInfo other = backend.enumerate().at(1);
        other.handle = backend.open(other.path).device;
        reader.changeReaderDevice([&](HidDeviceInfo& r) { r = open; });
        ASSERT_TRUE(WaitUntil([&] { return backend.readsInProgress(0) == 1; }));

        // A quiet sensor is read once and waited on, not polled.
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(backend.readCalls(0), 1);

        auto acting = std::async(std::launch::async, [&] { c.act(reader, open, other); });
        if (acting.wait_for(HangBound) != std::future_status::ready) {
            ADD_FAILURE() << "the change waited for the quiet sensor";
            backend.injectReport(0, Frame);  // ends the read, so the test can end
        }
        acting.get();
        EXPECT_EQ(backend.readsInProgress(0), 0);
        EXPECT_EQ(backend.closedDuringRead(0), 0);
        EXPECT_EQ(backend.openHandles(0), c.openHandlesAfter);
        EXPECT_EQ(reports, 0);
        reader.stop();
        reader.changeReaderDevice([&](HidDeviceInfo& r) { ResetDeviceInfo(r); });
    }
}

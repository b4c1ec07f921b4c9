/*
 * Feeds device actions through a pipe into a TUSBhandler and counts how often it calls back. A
 * test writes lines with send(), then drain() runs the Qt event loop so that the handler can fetch
 * them from PipeEventSource; its callback ends in onChange(), which raises the counter the test
 * compares. The tests pin down that a batch holding an add or a remove counts once, and that
 * events still get through while a callback runs an event loop of its own.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <fcntl.h>
#include <unistd.h>

#include "sensor/simulated_backend.h"
#include "sensor/usb_handler.h"

using namespace co2;

// The path of the system's device events, fed from a pipe in place of the
// udev monitor: one action a line.

namespace {

class PipeEventSource final : public DeviceEventSource {
public:
    explicit PipeEventSource(int readEnd) : m_fd(readEnd) {}
    ~PipeEventSource() override { ::close(m_fd); }
    int fd() const override { return m_fd; }
    // Takes one line per call and leaves the rest in the pipe. An empty line gives an empty
    // QByteArray, not nullopt, which stands for nothing left to read; on a blocking descriptor
    // that last read would hang.
    std::optional<QByteArray> next() override
    {
        QByteArray line;
        char c = 0;
        while (::read(m_fd, &c, 1) == 1) {
            if (c == '\n')
                return line;
            line.append(c);
        }
        return std::nullopt;
    }

private:
    int m_fd;
};

class UsbHandlerTest : public ::testing::Test {
protected:
    UsbHandlerTest()
    {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
        m_writeEnd = ends[1];
        handler = std::make_unique<TUSBhandler>(
            backend, [this] { onChange(); }, std::make_unique<PipeEventSource>(ends[0]));
    }
    ~UsbHandlerTest() override
    {
        // The callback uses changes and duringChange, which are declared after handler and so
        // would be destroyed before it; resetting here ends the handler while they still exist.
        handler.reset();
        ::close(m_writeEnd);
    }

    void send(const QByteArray& lines) { ASSERT_EQ(::write(m_writeEnd, lines.data(), lines.size()), lines.size()); }

    // Runs the event loop until it has nothing left to do for a while.
    static void drain()
    {
        QDeadlineTimer deadline(300);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    SimulatedBackend backend;  // watches no system devices of its own
    std::unique_ptr<TUSBhandler> handler;
    int changes = 0;
    std::function<void()> duringChange;

private:
    void onChange()
    {
        ++changes;
        if (duringChange) {
            // Taken out and cleared before it runs, so a change arriving inside run() is only
            // counted and does not start the hook again.
            auto run = std::move(duringChange);
            duringChange = nullptr;
            run();
        }
    }
    int m_writeEnd = -1;
};

}  // namespace

TEST_F(UsbHandlerTest, OnlyAddAndRemoveCountOnceABatch)
{
    QByteArray many;
    for (int i = 0; i < 150; ++i)
        many += "change\n";
    struct Case {
        const char* name;
        QByteArray batch;
        int checks;
    };
    const Case cases[] = {
        {"add", "add\n", 1},
        {"remove", "remove\n", 1},
        {"other_actions", "change\nbind\nunbind\nmove\n\n", 0},
        {"a_device_with_several_nodes", "add\nadd\nbind\nremove\n", 1},
        {"add_behind_many_other_events", many + "add\n", 1},
    };
    ASSERT_TRUE(handler->watchingSystemDevices());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        changes = 0;
        send(c.batch);
        drain();
        EXPECT_EQ(changes, c.checks);
    }
}

TEST_F(UsbHandlerTest, EventsKeepArrivingWhileTheCountBoxIsOpen)
{
    // The count check shows a modal box, whose loop runs while it waits.
    int changesInsideTheBox = 0;
    duringChange = [&] {
        QEventLoop box;
        QTimer::singleShot(2000, &box, &QEventLoop::quit);
        // The add is already counted here, so before is 1 and the remove has to bring changes to
        // 2.
        const int before = changes;
        send("remove\n");
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &box, [&] {
            if (changes > before)
                box.quit();
        });
        poll.start(10);
        box.exec();
        changesInsideTheBox = changes - before;
    };
    send("add\n");
    drain();
    EXPECT_EQ(changesInsideTheBox, 1);
    EXPECT_EQ(changes, 2);
}

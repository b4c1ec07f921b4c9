#include "sensor/hid_thread.h"

#include <algorithm>
#include <chrono>

namespace co2 {

ReadResult ReadHidReport(HidDevice& device, std::uint16_t reportLength, HidReport& out)
{
    out.fill(0);
    // A known report length counts the report ID, which hidraw leaves out for
    // unnumbered reports; asking for that much never cuts a report short.
    const std::size_t wanted = reportLength > 0 ? std::min<std::size_t>(reportLength, out.size()) : out.size();
    const int n = device.read(out.data(), wanted);
    if (n < 0) {
        out.fill(0);
        return ReadResult::Failed;
    }
    return n > 0 ? ReadResult::Report : ReadResult::NoReport;
}

THIDthread::THIDthread(ReportHandler received) : m_received(std::move(received))
{}

THIDthread::~THIDthread()
{
    stop();
}

void THIDthread::wakeRead()
{
    std::shared_ptr<HidDevice> device;
    {
        std::lock_guard guard(m_readerLock);
        device = m_inRead;
    }
    // A wake that comes before the read has begun is kept by the device, so
    // the read ends at once. Should this copy be the last one, the device
    // closes here, but never during a read: none starts while a change or
    // stop is pending.
    if (device)
        device->wake();
}

void THIDthread::changeReaderDevice(const std::function<void(HidDeviceInfo&)>& change)
{
    // Counted before the wake, so the reader starts no new read after it.
    ++m_changesWaiting;
    wakeRead();
    bool readerHasWork = false;
    {
        std::unique_lock lock(m_readerLock);
        // The device must not close while a read on it is in progress.
        m_changed.wait(lock, [&] { return !m_inRead; });
        change(m_readerDevice);
        ++m_generation;
        --m_changesWaiting;
        readerHasWork = hasWork();
    }
    // A reader left with nothing to read is not woken only to wait again: a
    // closing costs it one wake-up (its read ending), an opening one more.
    if (readerHasWork)
        m_changed.notify_all();
}

bool THIDthread::hasWork() const
{
    return m_changesWaiting == 0 && m_readerDevice.handle && m_handlerRegistered;
}

void THIDthread::setHandlerRegistered(bool registered)
{
    m_handlerRegistered = registered;
    changeReaderDevice([](HidDeviceInfo&) {});
}

void THIDthread::stop()
{
    requestInterruption();
    wakeRead();
    {
        // Taken so that the flag cannot slip in between the reader's test of
        // it and its wait, or its start of a read.
        std::lock_guard guard(m_readerLock);
    }
    m_changed.notify_all();
    wait();
}

void THIDthread::pause(std::unique_lock<std::mutex>& lock, int pauseMs)
{
    const std::uint64_t seen = m_generation;
    m_changed.wait_for(lock, std::chrono::milliseconds(pauseMs),
                       [&] { return isInterruptionRequested() || m_generation != seen; });
}

void THIDthread::run()
{
    HidReport report{};
    std::unique_lock lock(m_readerLock);
    while (!isInterruptionRequested()) {
        // One wait for both: the lock is not fair and this loop takes it
        // again at once, so an opening or closing that waits for it is let
        // through first; and with no device or no handler there is nothing
        // to do until a change brings one.
        m_changed.wait(lock, [&] { return hasWork() || isInterruptionRequested(); });
        if (isInterruptionRequested())
            break;
        // The read waits without the lock: a change wakes it and then waits
        // for m_inRead to clear before it touches the device.
        m_inRead = m_readerDevice.handle;
        HidDevice& device = *m_inRead;
        const std::uint16_t reportLength = m_readerDevice.reportLength;
        lock.unlock();
        const ReadResult result = ReadHidReport(device, reportLength, report);
        if (result == ReadResult::Report)
            m_received(report);
        // The lock is taken once after a read and held into the next wait:
        // a change woken by the notice below finds it free by the time it
        // runs, rather than this thread having to wait for it in between.
        lock.lock();
        m_inRead.reset();
        m_changed.notify_all();
        if (result == ReadResult::Failed) {
            // A pulled-out device fails at once on every read; pause rather
            // than spin until the sensor is closed.
            pause(lock, FailedReadPauseMs);
        }
    }
}

}  // namespace co2

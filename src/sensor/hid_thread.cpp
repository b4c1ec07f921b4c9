#include "sensor/hid_thread.h"

#include <algorithm>
#include <chrono>

namespace co2 {

ReadResult ReadHidReport(const HidDeviceInfo& device, HidReport& out, int timeoutMs)
{
    out.fill(0);
    if (!device.handle)
        return ReadResult::NoReport;
    // A known report length counts the report ID, which hidraw leaves out for
    // unnumbered reports; asking for that much never cuts a report short.
    const std::size_t wanted = device.reportLength > 0 ? std::min<std::size_t>(device.reportLength, out.size())
                                                       : out.size();
    const int n = device.handle->read(out.data(), wanted, timeoutMs);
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

void THIDthread::changeReaderDevice(const std::function<void(HidDeviceInfo&)>& change)
{
    ++m_changesWaiting;
    {
        std::lock_guard guard(m_readerLock);
        change(m_readerDevice);
        ++m_generation;
        --m_changesWaiting;
    }
    m_changed.notify_all();
}

void THIDthread::setHandlerRegistered(bool registered)
{
    m_handlerRegistered = registered;
    changeReaderDevice([](HidDeviceInfo&) {});
}

void THIDthread::stop()
{
    requestInterruption();
    {
        // Taken so that the flag cannot slip in between the reader's test of
        // it and its wait.
        std::lock_guard guard(m_readerLock);
    }
    m_changed.notify_all();
    wait();
}

void THIDthread::idle(std::unique_lock<std::mutex>& lock)
{
    const std::uint64_t seen = m_generation;
    m_changed.wait_for(lock, std::chrono::milliseconds(ReaderIdleMs),
                       [&] { return isInterruptionRequested() || m_generation != seen; });
}

void THIDthread::run()
{
    HidReport report{};
    std::unique_lock lock(m_readerLock);
    while (!isInterruptionRequested()) {
        // The lock is not fair and this loop takes it again at once, so an
        // opening or closing that waits for it is let through first.
        m_changed.wait(lock, [&] { return m_changesWaiting == 0 || isInterruptionRequested(); });
        if (isInterruptionRequested())
            break;
        if (!m_readerDevice.handle || !m_handlerRegistered) {
            idle(lock);
            continue;
        }
        switch (ReadHidReport(m_readerDevice, report, ReadBoundMs)) {
        case ReadResult::Report:
            lock.unlock();
            m_received(report);
            lock.lock();
            break;
        case ReadResult::NoReport:
            break;
        case ReadResult::Failed:
            // A pulled-out device fails at once on every read; pause rather
            // than spin until the sensor is closed.
            idle(lock);
            break;
        }
    }
}

}  // namespace co2

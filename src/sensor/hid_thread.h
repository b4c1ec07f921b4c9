#pragma once

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "sensor/hid_backend.h"
#include "sensor/hid_device_info.h"

namespace co2 {

// A read waits at most this long, so closing the sensor or stopping the
// reader waits at most this long too.
inline constexpr int ReadBoundMs = 100;
// The reader's pause when it has nothing to read, or after a failed read.
inline constexpr int ReaderIdleMs = 100;

enum class ReadResult { Report, NoReport, Failed };

// One read attempt on `device`, waiting at most `timeoutMs`. `out` gets the
// report's bytes (without a report ID), zero-padded; all zero unless a report
// came.
ReadResult ReadHidReport(const HidDeviceInfo& device, HidReport& out, int timeoutMs);

// The reader thread. It blocks in a bounded read on its own copy of the open
// device (ReaderDevice) and passes every report to `received`, in this
// thread; with no device or no frame handler it sleeps. Ordinary priority:
// the kernel buffers reports, so there is nothing to win by spinning.
class THIDthread final : public QThread {
public:
    using ReportHandler = std::function<void(const HidReport&)>;

    explicit THIDthread(ReportHandler received);
    ~THIDthread() override;

    // Runs `change` on ReaderDevice under the reader lock: a read in progress
    // finishes first, and the reader lets pending changes go before its next
    // read.
    void changeReaderDevice(const std::function<void(HidDeviceInfo& readerDevice)>& change);
    void setHandlerRegistered(bool registered);
    // Ends the thread and waits for it: at most one read bound.
    void stop();

protected:
    void run() override;

private:
    void idle(std::unique_lock<std::mutex>& lock);

    const ReportHandler m_received;
    std::mutex m_readerLock;
    std::condition_variable m_changed;
    HidDeviceInfo m_readerDevice;    // guarded by m_readerLock
    std::uint64_t m_generation = 0;  // guarded; moves at every change
    std::atomic<int> m_changesWaiting{0};
    std::atomic<bool> m_handlerRegistered{false};
};

}  // namespace co2

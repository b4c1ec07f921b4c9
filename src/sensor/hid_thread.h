#pragma once

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "sensor/hid_backend.h"
#include "sensor/hid_device_info.h"

namespace co2 {

// The reader's pause after a failed read: a pulled-out device fails every
// read at once.
inline constexpr int FailedReadPauseMs = 100;

enum class ReadResult { Report, NoReport, Failed };

// One read on `device`, waiting until a report comes or the device is woken.
// `reportLength` is HidDeviceInfo::reportLength. `out` gets the report's
// bytes (without a report ID), zero-padded; all zero unless a report came.
ReadResult ReadHidReport(HidDevice& device, std::uint16_t reportLength, HidReport& out);

// The reader thread. It blocks in a read on its own copy of the open device
// (ReaderDevice) and passes every report to `received`, in this thread; with
// no device or no frame handler it sleeps until told otherwise. While the
// sensor is quiet it does not wake at all. Ordinary priority: the kernel
// buffers reports, so there is nothing to win by spinning.
class THIDthread final : public QThread {
public:
    using ReportHandler = std::function<void(const HidReport&)>;

    explicit THIDthread(ReportHandler received);
    ~THIDthread() override;

    // Runs `change` on ReaderDevice under the reader lock: a read in progress
    // is woken and ends first, and the reader lets pending changes go before
    // its next read.
    void changeReaderDevice(const std::function<void(HidDeviceInfo& readerDevice)>& change);
    void setHandlerRegistered(bool registered);
    // Ends the thread and waits for it; a read in progress is woken.
    void stop();

protected:
    void run() override;

private:
    // Wakes the read in progress, if any: the lock only to find it, the wake
    // itself outside it.
    void wakeRead();
    // A device and a handler to read for, and no change waiting; under the
    // reader lock.
    bool hasWork() const;
    // Waits `pauseMs`, or until a change or stop.
    void pause(std::unique_lock<std::mutex>& lock, int pauseMs);

    const ReportHandler m_received;
    std::mutex m_readerLock;
    std::condition_variable m_changed;
    HidDeviceInfo m_readerDevice;    // guarded by m_readerLock
    std::uint64_t m_generation = 0;  // guarded; moves at every change
    // The device being read, outside the lock; guarded. Set only while no
    // change waits, so a change always finds the read it has to wake.
    std::shared_ptr<HidDevice> m_inRead;
    std::atomic<int> m_changesWaiting{0};
    std::atomic<bool> m_handlerRegistered{false};
};

}  // namespace co2

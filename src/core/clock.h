#pragma once

#include <QDateTime>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

namespace co2 {

// A one-shot wake-up by a clock's time. The engine's pauses run on it and
// never wait inside themselves: a test that moves its clock moves them too.
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
    // Calls the handler once, `ms` from now, from the event loop (or from
    // the hand that moves a test clock); a start while it waits sets the
    // time anew. Past about 24 days it wakes early.
    virtual void start(std::uint32_t ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Time as the program sees it; tests substitute a clock they move by hand.
class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds as an unsigned 32-bit number: it wraps after
    // about 49.7 days, and every comparison with it must be done unsigned.
    virtual std::uint32_t tickMs() const = 0;
    // The local date and time.
    virtual QDateTime now() const = 0;
    // A timer on this clock's time calling `due`; by default the event
    // loop's own, on real time.
    virtual std::unique_ptr<ClockTimer> createTimer(std::function<void()> due) const;
};

class SystemClock final : public Clock {
public:
    std::uint32_t tickMs() const override;
    QDateTime now() const override;

private:
    // The local offset from UTC and the second it was looked up for.
    mutable std::mutex m_offsetLock;
    mutable qint64 m_offsetSecond = std::numeric_limits<qint64>::min();
    mutable int m_offset = 0;
};

}  // namespace co2

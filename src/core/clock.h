#pragma once

#include <QDateTime>
#include <cstdint>
#include <limits>
#include <mutex>

namespace co2 {

// Time as the program sees it; tests substitute a clock they move by hand.
class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds as an unsigned 32-bit number: it wraps after
    // about 49.7 days, and every comparison with it must be done unsigned.
    virtual std::uint32_t tickMs() const = 0;
    // The local date and time.
    virtual QDateTime now() const = 0;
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

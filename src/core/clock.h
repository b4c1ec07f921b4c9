#pragma once

#include <QDateTime>
#include <cstdint>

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
};

}  // namespace co2

#pragma once

#include "core/clock.h"

namespace co2::test {

// A clock that moves only when a test moves it.
class TestClock final : public Clock {
public:
    std::uint32_t tickMs() const override { return tick; }
    QDateTime now() const override { return dateTime; }

    void advance(std::uint32_t ms)
    {
        tick += ms;
        dateTime = dateTime.addMSecs(ms);
    }

    std::uint32_t tick = 1000;
    QDateTime dateTime{QDate(2026, 12, 15), QTime(9, 30, 0)};
};

}  // namespace co2::test

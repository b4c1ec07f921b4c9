#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/clock.h"

namespace co2::test {

// A clock that moves only when a test moves it; its timers fire as it
// passes their time, in the order they are due.
class TestClock final : public Clock {
public:
    ~TestClock() override
    {
        for (Timer* timer : m_timers)
            timer->m_clock = nullptr;
    }

    std::uint32_t tickMs() const override { return tick; }
    QDateTime now() const override { return dateTime; }
    std::unique_ptr<ClockTimer> createTimer(std::function<void()> due) const override
    {
        return std::make_unique<Timer>(const_cast<TestClock*>(this), std::move(due));
    }

    // Moves the clock on, firing every timer due on the way at its moment.
    void advance(std::uint32_t ms)
    {
        const std::uint64_t end = m_elapsed + ms;
        while (Timer* timer = nextDue(end)) {
            moveTo(timer->m_deadline);
            timer->m_active = false;
            timer->m_due();
        }
        moveTo(end);
    }

    // Moves the clock to the next timer's moment and fires it: false when
    // no timer waits.
    bool fireNext()
    {
        Timer* timer = nextDue(std::numeric_limits<std::uint64_t>::max());
        if (!timer)
            return false;
        advance(std::uint32_t(timer->m_deadline - m_elapsed));
        return true;
    }

    // How long until the next timer fires, if one waits.
    std::optional<std::uint32_t> nextTimerIn() const
    {
        const Timer* timer = nextDue(std::numeric_limits<std::uint64_t>::max());
        if (!timer)
            return std::nullopt;
        return std::uint32_t(timer->m_deadline - m_elapsed);
    }

    std::uint32_t tick = 1000;
    QDateTime dateTime{QDate(2026, 12, 15), QTime(9, 30, 0)};

private:
    class Timer final : public ClockTimer {
    public:
        Timer(TestClock* clock, std::function<void()> due) : m_clock(clock), m_due(std::move(due))
        {
            m_clock->m_timers.push_back(this);
        }
        ~Timer() override
        {
            if (m_clock)
                std::erase(m_clock->m_timers, this);
        }
        void start(std::uint32_t ms) override
        {
            m_active = m_clock != nullptr;
            m_deadline = m_clock ? m_clock->m_elapsed + ms : 0;
            m_order = m_clock ? ++m_clock->m_starts : 0;
        }
        void stop() override { m_active = false; }
        bool isActive() const override { return m_active; }

        TestClock* m_clock;
        std::function<void()> m_due;
        std::uint64_t m_deadline = 0;
        std::uint64_t m_order = 0;
        bool m_active = false;
    };

    Timer* nextDue(std::uint64_t end) const
    {
        Timer* next = nullptr;
        for (Timer* timer : m_timers)
            if (timer->m_active && timer->m_deadline <= end
                && (!next || timer->m_deadline < next->m_deadline
                    || (timer->m_deadline == next->m_deadline && timer->m_order < next->m_order)))
                next = timer;
        return next;
    }

    void moveTo(std::uint64_t elapsed)
    {
        const std::uint64_t step = elapsed - m_elapsed;
        m_elapsed = elapsed;
        tick += std::uint32_t(step);
        dateTime = dateTime.addMSecs(qint64(step));
    }

    std::uint64_t m_elapsed = 0;  // since the clock was made, by advance()
    std::uint64_t m_starts = 0;
    std::vector<Timer*> m_timers;
};

}  // namespace co2::test

#include "core/clock.h"

#include <QTimer>
#include <algorithm>
#include <ctime>

namespace co2 {

namespace {

// Precise, so that a wake-up comes when it is due, not 5 % later.
class EventLoopTimer final : public ClockTimer {
public:
    explicit EventLoopTimer(std::function<void()> due)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [due = std::move(due)] { due(); });
    }
    void start(std::uint32_t ms) override
    {
        m_timer.start(int(std::min<std::uint32_t>(ms, std::uint32_t(std::numeric_limits<int>::max()))));
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

}  // namespace

std::unique_ptr<ClockTimer> Clock::createTimer(std::function<void()> due) const
{
    return std::make_unique<EventLoopTimer>(std::move(due));
}

std::uint32_t SystemClock::tickMs() const
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

QDateTime SystemClock::now() const
{
    // A conversion to local time consults the time-zone rules, and readings
    // can come thousands a second; the offset from UTC changes only at a
    // whole second, so it is looked up once a second.
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    int offset = 0;
    {
        const std::lock_guard<std::mutex> lock(m_offsetLock);
        if (second != m_offsetSecond) {
            m_offset = QDateTime::fromMSecsSinceEpoch(second * 1000).offsetFromUtc();
            m_offsetSecond = second;
        }
        offset = m_offset;
    }
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, offset);
}

}  // namespace co2

#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace co2::test {

// Runs the event loop until the condition holds; false after a generous
// bound, so a broken program fails the test instead of hanging it.
inline bool waitForEvents(const std::function<bool()>& condition, int boundMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Lets the event loop run for a while: pending work runs out, and "nothing
// more arrives" can be checked.
inline void runEventsFor(int ms)
{
    waitForEvents([] { return false; }, ms);
}

// Runs an opening of the ports out on a test clock: its pauses pass when
// the clock is moved, a remote connect when the loopback peer answers.
template <class Session, class TestClockType>
inline bool runOpeningOut(Session& session, TestClockType& clock, int boundMs = 20000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (session.openingPorts()) {
        if (elapsed.elapsed() > boundMs)
            return false;
        if (session.portStep() != Session::PortStep::OpeningInput && clock.nextTimerIn() && *clock.nextTimerIn() <= 600)
            clock.fireNext();
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QCoreApplication::processEvents();
    return true;
}

}  // namespace co2::test

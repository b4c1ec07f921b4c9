#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "core/user_locale.h"
#include "history/form_history.h"
#include "sensor/simulated_backend.h"
#include "session/monitor_session.h"
#include "session/single_instance.h"
#include "support/event_wait.h"
#include "support/scramble.h"
#include "support/test_clock.h"
#include "support/test_message_boxes.h"
#include "window/form_main.h"
#include "window/problem_boxes.h"
#include "window/program.h"
#include "window/work_area.h"

namespace co2::test {

// The history window made in the test program itself, so a test may reach
// into it as a TFormHistory; the programs load it from the chart module.
inline MadeHistoryWindow HistoryWindowInProcess(const HistoryParts& parts)
{
    return {std::make_unique<TFormHistory>(parts), QString()};
}

// The whole program on simulated sensors, a hand-moved clock, recorded
// message boxes and one 1920 x 1080 monitor, in a temporary program folder.
class ProgramFixture {
public:
    explicit ProgramFixture(std::vector<SimulatedDevice> devices = {SimulatedDevice{}}, QStringList arguments = {},
                            QString programName = QStringLiteral("co2monitor"), SingleInstance* instance = nullptr,
                            HistoryWindowMaker historyWindow = HistoryWindowInProcess)
        : monitors({Monitor{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)}})
    {
        auto simulated = std::make_unique<SimulatedBackend>(std::move(devices));
        backend = simulated.get();
        ProgramSeams seams;
        seams.session.clock = &clock;
        seams.session.locale = &locale;
        seams.boxes = &boxes;
        seams.session.backend = std::move(simulated);
        seams.session.programPath = dir.filePath(programName);
        seams.session.arguments = std::move(arguments);
        seams.session.relayListenAddress = QHostAddress::LocalHost;  // tests stay on loopback
        seams.monitors = &monitors;
        seams.instance = instance;
        seams.historyWindow = std::move(historyWindow);
        program = std::make_unique<Program>(std::move(seams));
    }

    // The settings file beside the program, as the test writes it before a start.
    void writeSettings(const QByteArray& text) const
    {
        QFile file(dir.filePath("co2monitor.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Shows the main window and waits until its first activation has opened
    // the ports.
    void start()
    {
        main().show();
        waitFor([&] {
            return main().firstActivationDone() && !program->session().settingsFile().isEmpty()
                   && program->session().started();
        });
        runOpening();
    }

    // Runs the event loop until the condition holds; false after a generous
    // bound, so a broken program fails the test instead of hanging it.
    static bool waitFor(const std::function<bool()>& condition, int boundMs = 10000)
    {
        return waitForEvents(condition, boundMs);
    }

    // Moves the clock through the waiting steps of an opening under way.
    bool runOpening() { return runOpeningOut(program->session(), clock); }
    // Lets the pending work (an opening, frames on their way) run out.
    static void settle(int ms = 700) { runEventsFor(ms); }

    void sendFrame(const SensorFrame& frame, int device = 0)
    {
        backend->injectReport(device, QByteArray(reinterpret_cast<const char*>(frame.data()), 8));
    }

    TFormMain& main() { return program->formMain(); }
    // The history window, made if not yet, as HistoryWindowInProcess made it.
    TFormHistory& chart() { return static_cast<TFormHistory&>(*program->formHistory()); }

    QTemporaryDir dir;
    TestClock clock;
    FixedUserLocale locale;
    TestMessageBoxes boxes;
    FixedMonitorLayout monitors;
    SimulatedBackend* backend = nullptr;
    std::unique_ptr<Program> program;
};

}  // namespace co2::test

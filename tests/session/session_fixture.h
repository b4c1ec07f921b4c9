/*
 * Drives a whole monitoring session in a test without hardware, a screen or real waiting. The
 * fixture builds the session over a simulated backend, a test clock and a fixed locale, and gives
 * it a front that only counts calls or keeps their arguments. Tests write settings, start the
 * session, inject sensor frames and then look at what the front and the problem list have
 * gathered. Events reach the session through the Qt event loop, so a test lets that loop run
 * before it checks a result.
 */
#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <utility>
#include <vector>

#include "core/user_locale.h"
#include "sensor/simulated_backend.h"
#include "session/monitor_session.h"
#include "session/session_front.h"
#include "support/event_wait.h"
#include "support/test_clock.h"

namespace co2::test {

// A front end that shows nothing and remembers what the session asked of it.
class RecordingFront final : public SessionFront {
public:
    void setCaption(const QString& caption) override { captions.push_back(caption); }
    void showDeviceLabel(const QString& label) override { labels.push_back(label); }
    void sessionStarting() override { ++starts; }
    void portsOpening() override { ++openings; }
    // Only the number of draws is kept; the reading itself is dropped.
    void drawReading(const ReadingState&) override { ++drawn; }
    void dataTimedOut() override { ++timeOuts; }
    void showWaiting() override { ++waitingScreens; }
    bool mayRestartNow() const override { return restartAllowed; }
    void note(JournalPriority priority, const QString& text) override { notes.emplace_back(priority, text); }
    void airNotice(const AirNotice& notice, const AirNoticeRules&) override { airNotices.push_back(notice); }
    bool askToRetry(const Message&) override
    {
        // The hook runs before the refusal is returned, so a test can act or look around while the
        // session is still inside the question. An empty std::function would throw when called,
        // hence the check.
        if (onAskToRetry)
            onAskToRetry();
        return false;
    }
    std::function<void()> onAskToRetry;

    // Matches the whole text exactly and ignores the priority.
    bool noted(const QString& text) const
    {
        for (const auto& n : notes)
            if (n.second == text)
                return true;
        return false;
    }

    std::vector<QString> captions;
    std::vector<QString> labels;
    std::vector<std::pair<JournalPriority, QString>> notes;
    std::vector<AirNotice> airNotices;
    int starts = 0;
    int openings = 0;
    int drawn = 0;
    int timeOuts = 0;
    int waitingScreens = 0;
    bool restartAllowed = true;
};

// One session on simulated sensors, a hand-moved clock and its recorded
// problems, in a temporary program folder; its relay stays on loopback.
class SessionFixture {
public:
    explicit SessionFixture(std::vector<SimulatedDevice> devices = {SimulatedDevice{}}, QStringList arguments = {})
    {
        auto simulated = std::make_unique<SimulatedBackend>(std::move(devices));
        // Taken before the move below, which leaves the unique_ptr empty; this pointer owns
        // nothing.
        backend = simulated.get();
        SessionSeams seams;
        seams.clock = &clock;
        seams.locale = &locale;
        seams.backend = std::move(simulated);
        seams.programPath = dir.filePath(QStringLiteral("co2monitor"));
        seams.arguments = std::move(arguments);
        seams.relayListenAddress = QHostAddress::LocalHost;
        session = std::make_unique<MonitorSession>(std::move(seams), front);
        QObject::connect(session.get(), &MonitorSession::problem, session.get(), [this](const SessionProblem& problem) {
            // Stored before the hook runs, so onProblem finds the new problem at problems.back().
            problems.push_back(problem);
            if (onProblem)
                onProblem();
        });
    }

    QString settingsPath() const { return dir.filePath(QStringLiteral("co2monitor.ini")); }

    void writeSettings(const QByteArray& text) const
    {
        // WriteOnly truncates, so each call replaces the settings instead of adding to them.
        QFile file(settingsPath());
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
    }

    // The first activation; it returns once the ports are open.
    void start()
    {
        session->start();
        runOpening();
    }
    // Moves the clock through the waiting steps of an opening under way.
    bool runOpening() { return runOpeningOut(*session, clock); }

    void sendFrame(const SensorFrame& frame, int device = 0)
    {
        // QByteArray copies the eight bytes, so the frame need not outlive the call.
        backend->injectReport(device, QByteArray(reinterpret_cast<const char*>(frame.data()), 8));
    }

    static bool waitFor(const std::function<bool()>& condition, int boundMs = 10000)
    {
        return waitForEvents(condition, boundMs);
    }
    static void settle(int ms = 300) { runEventsFor(ms); }

    QTemporaryDir dir;
    TestClock clock;
    FixedUserLocale locale;
    RecordingFront front;
    SimulatedBackend* backend = nullptr;
    // Declared after the folder, clock, locale and front, so it is destroyed before them.
    std::unique_ptr<MonitorSession> session;
    std::vector<SessionProblem> problems;  // as the session reported them
    std::function<void()> onProblem;
};

}  // namespace co2::test

#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "session/session_problem.h"

class QWidget;

namespace co2 {

class MessageBoxService;
class OpenedMessageBox;

// The window's boxes for the problems the session reports. The boxes that
// opening can ask for again while one is up have a guard that drops such a
// second request, so the user never gets a stack of identical boxes.
//
// The three boxes of opening the input and output are shown without waiting
// for the answer: the program must go on reopening while nobody is there to
// answer, or a sensor back after a short unplug would never be read again.
// The guard is up from the request until the box has gone. "CO2 sensor not
// found" comes once per outage: after the user has closed it, the reopening
// goes on without it until readings have flowed.
class ProblemBoxes {
public:
    // `owner` gives the window a box stands over, by who asked.
    ProblemBoxes(MessageBoxService& boxes, std::function<QWidget*(ProblemConcern)> owner);
    ~ProblemBoxes();
    ProblemBoxes(const ProblemBoxes&) = delete;
    ProblemBoxes& operator=(const ProblemBoxes&) = delete;

    void show(const SessionProblem& problem);

    // From the first "not found" of an outage until readings flow.
    bool sensorMissing() const { return m_sensorMissing; }
    // Called whenever sensorMissing() changes: what shows it (the line under
    // "Waiting...") is drawn again then, not at the next data time-out.
    void setSensorMissingHandler(std::function<void()> handler) { m_sensorMissingChanged = std::move(handler); }

    // An input has been opened (a local sensor, or a relay connection):
    // readings from now on come from it, not from the one the boxes are about.
    void InputOpened(bool localSensor = false);
    // Readings flow again: the boxes saying the input could not be opened
    // are out of date and go by themselves, once an input has been opened
    // since they were asked for. A reading from before, or one the old input
    // still had on its way, leaves them up. So does "CO2 sensor is not
    // connected" until a sensor has been opened since; a changed count
    // stays up: its advice to update the list holds.
    void CloseInputErrors();
    // Closes every box still up, unanswered.
    void closeAll();

private:
    struct OpenGuard {
        bool showing = false;
        bool answered = false;          // the user closed it since the input last worked
        bool inputOpenedSince = false;  // an input opened after the last request
        std::unique_ptr<OpenedMessageBox> box;
    };
    void openGuarded(OpenGuard& guard, const SessionProblem& problem);
    static void close(OpenGuard& guard);
    void setSensorMissing(bool missing);
    void showGuarded(bool& showing, const SessionProblem& problem);

    MessageBoxService& m_boxes;
    std::function<QWidget*(ProblemConcern)> m_owner;
    OpenGuard m_sensorNotFound;
    OpenGuard m_tcpClientError;
    OpenGuard m_tcpServerError;
    // A changed count shows without waiting: a box waiting for its answer
    // would hold every reopen until answered. Changes while it stands count
    // but show nothing.
    OpenGuard m_sensorCount;
    bool m_sensorCountSaysGone = false;
    bool m_firmwareShowing = false;
    bool m_sensorMissing = false;
    std::function<void()> m_sensorMissingChanged;
    // A failed scheduled save, shown without waiting: a newer one replaces it.
    std::unique_ptr<OpenedMessageBox> m_logNotSaved;
};

}  // namespace co2

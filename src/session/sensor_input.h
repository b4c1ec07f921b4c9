#pragma once

#include <QObject>

#include "session/journal_line.h"
#include "session/session_problem.h"

namespace co2 {

// Where the readings come from: a local sensor (over USB, or the simulated
// one behind the same HID backend), or another monitor's relay. The session
// opens, reopens and closes each the same way; each tells how an opening
// ended, at once or later, and a close ends an opening under way without a
// word.
class SensorInput : public QObject {
    Q_OBJECT
public:
    // The start and the reopening try what the settings name; the option
    // dialog's OK opens what the user chose even when nothing is there.
    enum class Asked { ByTheProgram, ByTheUser };

    using QObject::QObject;
    virtual void open(Asked asked) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

signals:
    void opened();
    // The problem to tell; the session sets whose work it concerns.
    void failed(const co2::SessionProblem& problem);
    // A line for the journal about the opening.
    void noted(co2::JournalPriority priority, const QString& text);
};

}  // namespace co2

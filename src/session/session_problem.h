#pragma once

#include <QMetaType>
#include <QString>

#include "core/messages.h"

namespace co2 {

// What went wrong, so that a front end can keep its own rules per kind: the
// window guards its boxes, the service its journal lines.
enum class ProblemKind {
    SensorNotFound,       // no sensor, or it could not be opened
    TcpClientOpenError,   // the remote sensor could not be reached
    TcpServerOpenError,   // the relay server cannot listen
    UnsupportedFirmware,  // the sensor's frames cannot be read
    SensorCountChanged,   // a sensor came or went while running
    SettingsFile,         // the settings file cannot be chosen, read or written
    LogNotSaved,          // a scheduled save failed; the log is kept
};

// Who asked for what failed: the window owns the box by that.
enum class ProblemConcern {
    Running,  // the start, a reopening, a dropped file: the main window
    Options,  // the option dialog's OK: the dialog
};

// One problem as the session reports it: the text is the whole message as
// the user sees it; the front end decides whether and how it is shown.
struct SessionProblem {
    ProblemKind kind = ProblemKind::SettingsFile;
    Message message;
    ProblemConcern concern = ProblemConcern::Running;
    // For SensorCountChanged: the count went to zero.
    bool sensorGone = false;
};

class UserLocale;

// The problems of opening, with their whole text: extraLine (the reason a
// sensor could not be opened) and detailLine (where a connect went and why
// it failed) are added as lines of their own when given.
SessionProblem SensorNotFoundProblem(const QString& extraLine, const UserLocale& locale, ProblemConcern concern);
SessionProblem TcpClientOpenErrorProblem(const QString& detailLine, const UserLocale& locale, ProblemConcern concern);
SessionProblem TcpServerOpenErrorProblem(const UserLocale& locale, ProblemConcern concern);
SessionProblem UnsupportedFirmwareProblem(const QString& deviceLabel, const UserLocale& locale);

}  // namespace co2

Q_DECLARE_METATYPE(co2::SessionProblem)

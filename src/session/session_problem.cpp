/*
 * Builds the problem records for failed opening and unsupported firmware: each public function
 * fetches a localized message, adds its optional lines, and hands it to one helper that joins
 * kind, text and concern.
 */
#include "session/session_problem.h"

namespace co2 {

namespace {

SessionProblem Problem(ProblemKind kind, Message message, ProblemConcern concern)
{
    // sensorGone keeps its default of false, as it belongs to SensorCountChanged, which is not
    // built here.
    SessionProblem problem;
    problem.kind = kind;
    problem.message = std::move(message);
    problem.concern = concern;
    return problem;
}

}  // namespace

SessionProblem SensorNotFoundProblem(const QString& extraLine, const UserLocale& locale, ProblemConcern concern)
{
    Message message = SensorNotFoundMessage(locale);
    if (!extraLine.isEmpty())
        message.text += QStringLiteral("\r\n") + extraLine;
    // The help goes last: message, extra line, help, or just message and help when extraLine is
    // empty, with no blank line between.
    message.text += QStringLiteral("\r\n") + SensorNotFoundHelp(locale);
    return Problem(ProblemKind::SensorNotFound, message, concern);
}

SessionProblem TcpClientOpenErrorProblem(const QString& detailLine, const UserLocale& locale, ProblemConcern concern)
{
    Message message = TcpClientOpenErrorMessage(locale);
    if (!detailLine.isEmpty())
        message.text += QStringLiteral("\r\n") + detailLine;
    return Problem(ProblemKind::TcpClientOpenError, message, concern);
}

SessionProblem TcpServerOpenErrorProblem(const UserLocale& locale, ProblemConcern concern)
{
    return Problem(ProblemKind::TcpServerOpenError, TcpServerOpenErrorMessage(locale), concern);
}

SessionProblem UnsupportedFirmwareProblem(const QString& deviceLabel, const UserLocale& locale)
{
    // The caller has no say in the concern here.
    return Problem(ProblemKind::UnsupportedFirmware, UnsupportedFirmwareMessage(deviceLabel, locale),
                   ProblemConcern::Running);
}

}  // namespace co2

#pragma once

#include <QString>
#include <map>

#include "session/session_problem.h"

namespace co2 {

// What the window would show in a box, for a program without a display: a
// journal line per problem. The same text of a kind is not logged again
// until readings flow, so a sensor that is missing at every reopen, or a
// reopen that fails twice over (no sensor, the relay port taken), is told
// once, not once per retry.
class JournalMessages final {
public:
    void tell(const SessionProblem& problem);
    // Readings arrive: the next problem, even the same one, is news again.
    void readingsFlow() { m_lastText.clear(); }

private:
    std::map<ProblemKind, QString> m_lastText;
};

}  // namespace co2

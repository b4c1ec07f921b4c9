/*
 * Writes a session problem to the journal unless its text is the one last logged for the same
 * kind; the text is remembered just before the line is written.
 */
#include "service/journal_messages.h"

#include "session/journal_line.h"

namespace co2 {

namespace {

JournalPriority priorityOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Error:
        return JournalPriority::Error;
    case MessageKind::Warning:
        return JournalPriority::Warning;
    default:
        return JournalPriority::Notice;
    }
}

}  // namespace

void JournalMessages::tell(const SessionProblem& problem)
{
    // A kind not yet told gets an empty entry here, so its first non-empty text differs and is
    // logged.
    QString& last = m_lastText[problem.kind];
    if (problem.message.text == last)
        return;
    last = problem.message.text;
    JournalLine(priorityOf(problem.message.kind), problem.message.text);
}

}  // namespace co2

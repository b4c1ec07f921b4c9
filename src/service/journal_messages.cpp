#include "service/journal_messages.h"

#include <QStringList>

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

void JournalMessages::log(const QString& text, MessageKind kind)
{
    if (text == m_lastText)
        return;
    m_lastText = text;
    JournalLine(priorityOf(kind), text);
}

void JournalMessages::tell(const SessionProblem& problem)
{
    QString& last = m_lastProblemText[problem.kind];
    if (problem.message.text == last)
        return;
    last = problem.message.text;
    JournalLine(priorityOf(problem.message.kind), problem.message.text);
}

int JournalMessages::ShowMessageBox(const QString& text, MessageKind kind, unsigned buttons, int, QWidget*)
{
    log(text, kind);
    // Nobody is there to say yes: a question is left unanswered.
    return (buttons & ButtonOk) ? ResultOk : ResultClosed;
}

std::unique_ptr<OpenedMessageBox> JournalMessages::OpenMessageBox(const QString& text, MessageKind kind,
                                                                  unsigned buttons, int helpContext, QWidget* owner,
                                                                  std::function<void(int)> finished)
{
    const int result = ShowMessageBox(text, kind, buttons, helpContext, owner);
    if (finished)
        finished(result);
    return nullptr;
}

}  // namespace co2

#pragma once

#include <QString>
#include <map>

#include "core/message_box_service.h"
#include "session/journal_line.h"
#include "session/session_problem.h"

namespace co2 {

// The message boxes of a program without a display: each text goes to the
// log and counts as answered at once. The same text again is not logged
// again until readingsFlow(), so a sensor that is missing at every reopen
// is told once, not once per retry.
class JournalMessages final : public MessageBoxService {
public:
    // Readings arrive: the next error, even the same one, is news again.
    void readingsFlow() override
    {
        m_lastText.clear();
        m_lastProblemText.clear();
    }
    // A problem the session reports: a line unless the last problem of its
    // kind said the same since readings last flowed, so that a reopen that
    // fails twice over (no sensor, the relay port taken) is told once.
    void tell(const SessionProblem& problem);

    int ShowMessageBox(const QString& text, MessageKind kind, unsigned buttons, int helpContext,
                       QWidget* owner) override;
    std::unique_ptr<OpenedMessageBox> OpenMessageBox(const QString& text, MessageKind kind, unsigned buttons,
                                                     int helpContext, QWidget* owner,
                                                     std::function<void(int)> finished) override;

private:
    void log(const QString& text, MessageKind kind);

    QString m_lastText;
    std::map<ProblemKind, QString> m_lastProblemText;
};

}  // namespace co2

#pragma once

#include <QString>

#include "core/message_box_service.h"

namespace co2 {

// Priorities of the service manager's log: a line on stderr that starts with
// "<N>" is filed under priority N, and reads plainly in a terminal.
enum class JournalPriority { Error = 3, Warning = 4, Notice = 5, Info = 6 };

// One line, or one line per line of a multi-line text, on stderr.
void JournalLine(JournalPriority priority, const QString& text);

// The message boxes of a program without a display: each text goes to the
// log and counts as answered at once. The same text again is not logged
// again until readingsFlow(), so a sensor that is missing at every reopen
// is told once, not once per retry.
class JournalMessages final : public MessageBoxService {
public:
    // Readings arrive: the next error, even the same one, is news again.
    void readingsFlow() { m_lastText.clear(); }

    int ShowMessageBox(const QString& text, MessageKind kind, unsigned buttons, int helpContext,
                       QWidget* owner) override;
    std::unique_ptr<OpenedMessageBox> OpenMessageBox(const QString& text, MessageKind kind, unsigned buttons,
                                                     int helpContext, QWidget* owner,
                                                     std::function<void(int)> finished) override;

private:
    void log(const QString& text, MessageKind kind);

    QString m_lastText;
};

}  // namespace co2

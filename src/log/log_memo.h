#pragma once

#include <QString>

class QPlainTextEdit;

namespace co2 {

// Mirrors the log in a read-only text view, a line at a time: an append adds
// one block at the end and a trim removes the block after the header, so
// the cost of either does not grow with the log. The view follows the
// newest line only while it already shows the end; a reader further up
// keeps the lines they are reading in view while old lines go.
class LogMemo {
public:
    explicit LogMemo(QPlainTextEdit& view);

    void reset(const QString& header);
    void append(const QString& line);
    // Removes the oldest data lines (the header stays).
    void removeOldest(int count);

    bool atBottom() const;

private:
    QPlainTextEdit& m_view;
};

}  // namespace co2

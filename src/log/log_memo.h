#pragma once

#include <QObject>
#include <QString>

class QPlainTextEdit;

namespace co2 {

// Mirrors the log in a read-only text view, a line at a time: an append adds
// one block at the end and a trim removes the block after the header, so
// the cost of either does not grow with the log. The view follows the
// newest line from the start and for as long as the reader leaves it at the
// end; a reader further up keeps the lines they are reading in view while
// old lines go.
class LogMemo {
public:
    explicit LogMemo(QPlainTextEdit& view);

    void reset(const QString& header);
    void append(const QString& line);
    // Removes the oldest data lines (the header stays).
    void removeOldest(int count);

    bool following() const { return m_follow; }

private:
    void scrollToEnd();

    QPlainTextEdit& m_view;
    // Whether the view stays at the newest line. Kept as a state rather than
    // read off the scroll bar at each append: a view that is hidden, or is
    // being laid out and framed, changes its range without anyone scrolling.
    bool m_follow = true;
    // Ends the connections to the view with this object.
    QObject m_connections;
};

}  // namespace co2

#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QPlainTextEdit;

namespace co2 {

class LogBuffer;

// Mirrors the log in a read-only text view. Readings can come thousands a
// second, and every edit of the view costs a text layout: changes are only
// counted as they come and brought into the view together, about ten times
// a second, in one edit. A hidden view is not fed at all and holds no text:
// the log is the only copy, and the view is filled from it when shown. The view follows the newest line from the start
// and for as long as the reader leaves it at the end; a reader further up
// keeps the lines they are reading in view while old lines go.
class LogMemo {
public:
    LogMemo(QPlainTextEdit& view, const LogBuffer& source);

    // The log restarted.
    void reset();
    // A line was added to the end of the log.
    void append();
    // The oldest data lines went (the header stays).
    void removeOldest(int count);
    // The header line is new; the reader stays where they are.
    void headerChanged();
    // Brings a shown view up to the log now; a hidden one waits.
    void flush();
    // The view was hidden: its text goes, and comes back from the log at the
    // next showing, where the reader left it.
    void drop();

    bool following() const { return m_follow; }

private:
    void schedule();
    void refill();
    void applyChanges();
    void scrollToEnd();

    QPlainTextEdit& m_view;
    const LogBuffer& m_source;
    // Whether the view stays at the newest line. Kept as a state rather than
    // read off the scroll bar at each change: a view that is hidden, or is
    // being laid out and framed, changes its range without anyone scrolling.
    bool m_follow = true;
    // What the view lacks: removed oldest lines, or a refill from the log.
    int m_removed = 0;
    bool m_changed = false;
    bool m_refill = true;
    // Where a reader up in the log stood when the view was dropped.
    int m_droppedScroll = 0;
    QTimer m_flushTimer;
    // Ends the connections to the view with this object.
    QObject m_connections;
};

}  // namespace co2

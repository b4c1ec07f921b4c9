#include "log/log_memo.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "log/log_buffer.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace co2 {

namespace {

// About ten updates a second: smooth to read, and a flood of readings costs
// ten layouts a second rather than one per reading.
inline constexpr int FlushIntervalMs = 100;

}  // namespace

LogMemo::LogMemo(QPlainTextEdit& view, const LogBuffer& source) : m_view(view), m_source(source)
{
    // An undo history of a log that only grows would keep every removed line.
    m_view.document()->setUndoRedoEnabled(false);
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(FlushIntervalMs);
    QObject::connect(&m_flushTimer, &QTimer::timeout, &m_connections, [this] { flush(); });
    QScrollBar* bar = m_view.verticalScrollBar();
    // A new range comes with new lines and with every new size of the view
    // (its first showing among them): a follower stays at the end.
    QObject::connect(bar, &QScrollBar::rangeChanged, &m_connections, [this] {
        if (m_follow)
            scrollToEnd();
    });
    // The reader's scrolling, by bar, wheel or keys, decides whether the
    // view follows from now on.
    QObject::connect(bar, &QScrollBar::valueChanged, &m_connections,
                     [this, bar](int value) { m_follow = value >= bar->maximum(); });
}

void LogMemo::scrollToEnd()
{
    QScrollBar* bar = m_view.verticalScrollBar();
    bar->setValue(bar->maximum());
}

void LogMemo::schedule()
{
    // A hidden view is filled when it is shown.
    if (m_view.isVisible() && !m_flushTimer.isActive())
        m_flushTimer.start();
}

void LogMemo::reset()
{
    m_refill = true;
    m_removed = 0;
    m_follow = true;
    schedule();
}

void LogMemo::append()
{
    m_changed = true;
    schedule();
}

void LogMemo::removeOldest(int count)
{
    m_removed += count;
    m_changed = true;
    schedule();
}

void LogMemo::headerChanged()
{
    // A view about to be filled from the log takes the new header with it.
    if (m_refill || m_view.document()->isEmpty())
        return;
    QTextCursor cursor(m_view.document()->firstBlock());
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(m_source.line(0));
}

void LogMemo::flush()
{
    if (!m_view.isVisible())
        return;
    m_flushTimer.stop();
    if (m_refill)
        refill();
    else if (m_changed)
        applyChanges();
}

void LogMemo::drop()
{
    m_flushTimer.stop();
    if (!m_refill)
        m_droppedScroll = m_view.verticalScrollBar()->value();
    m_refill = true;
    m_changed = false;
    m_removed = 0;
    const bool follow = m_follow;
    m_view.document()->clear();
    m_follow = follow;  // emptying moves the bar; the reader did not
#if defined(__GLIBC__)
    // The text of a full log is megabytes in small blocks, which the
    // allocator would keep for reuse: the system gets the pages back.
    malloc_trim(0);
#endif
}

void LogMemo::refill()
{
    QScrollBar* bar = m_view.verticalScrollBar();
    const bool follow = m_follow;
    const int before = m_view.document()->isEmpty() ? m_droppedScroll : bar->value();
    QString text = m_source.line(0);
    if (m_source.dataLineCount() > 0)
        text += QLatin1Char('\n') + m_source.dataLinesFrom(1);
    m_view.setPlainText(text);
    m_follow = follow;
    if (follow)
        scrollToEnd();
    else
        bar->setValue(std::max(0, before - m_removed));
    m_refill = false;
    m_changed = false;
    m_removed = 0;
    m_droppedScroll = 0;
}

void LogMemo::applyChanges()
{
    QTextDocument* document = m_view.document();
    const int shown = document->blockCount() - 1;  // data lines in the view
    const int removed = std::min(m_removed, shown);
    const int kept = shown - removed;
    const int added = m_source.dataLineCount() - kept;
    if (added < 0) {
        refill();  // the view and the log disagree: take the log
        return;
    }
    QScrollBar* bar = m_view.verticalScrollBar();
    const bool follow = m_follow;
    const int before = bar->value();

    // The removal at the top and the addition at the end are two edits, not
    // one edit block: the layout is told of one change from the first
    // position touched to the last, and would walk and forget the layout of
    // every line in between, the whole log. What the layout tells of the
    // removal is held back when lines follow it: at a full log the line
    // count is the same again once the new line is in, so the scroll bar is
    // left alone, and the lines in view are painted once below.
    QTextCursor cursor(document);
    if (removed > 0) {
        const QSignalBlocker quiet(added > 0 ? document->documentLayout() : nullptr);
        if (kept > 0) {
            cursor.setPosition(document->findBlockByNumber(1).position());
            cursor.setPosition(document->findBlockByNumber(1 + removed).position(), QTextCursor::KeepAnchor);
        } else {
            // Every data line goes: the line break after the header with them.
            cursor.setPosition(document->firstBlock().length() - 1);
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        }
        cursor.removeSelectedText();
    }
    if (added > 0) {
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QLatin1Char('\n') + m_source.dataLinesFrom(m_source.lineCount() - added));
    }
    if (removed > 0)
        m_view.viewport()->update();  // every line in view moved up

    // The view scrolls by whole lines; keep the reader on the same lines.
    m_follow = follow;
    if (follow)
        scrollToEnd();
    else if (removed > 0)
        bar->setValue(std::max(0, before - removed));
    m_changed = false;
    m_removed = 0;
}

}  // namespace co2

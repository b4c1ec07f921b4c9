#include "log/log_memo.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace co2 {

LogMemo::LogMemo(QPlainTextEdit& view) : m_view(view)
{
    // An undo history of a log that only grows would keep every removed line.
    m_view.document()->setUndoRedoEnabled(false);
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

void LogMemo::reset(const QString& header)
{
    m_view.setPlainText(header);
    m_follow = true;
    scrollToEnd();
}

void LogMemo::append(const QString& line)
{
    QTextCursor cursor(m_view.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    cursor.insertText(line);
    if (m_follow)
        scrollToEnd();
}

void LogMemo::removeOldest(int count)
{
    QScrollBar* bar = m_view.verticalScrollBar();
    const bool follow = m_follow;
    const int before = bar->value();
    QTextDocument* document = m_view.document();
    for (int i = 0; i < count && document->blockCount() > 1; ++i) {
        const QTextBlock oldest = document->findBlockByNumber(1);
        QTextCursor cursor(oldest);
        if (oldest.next().isValid()) {
            cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        } else {
            // The last line: take the line break before it with it.
            cursor.movePosition(QTextCursor::PreviousBlock);
            cursor.movePosition(QTextCursor::EndOfBlock);
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        }
        cursor.removeSelectedText();
    }
    // The view scrolls by whole lines; keep the reader on the same lines.
    m_follow = follow;
    if (follow)
        scrollToEnd();
    else if (before > 1)
        bar->setValue(std::max(1, before - count));
}

}  // namespace co2

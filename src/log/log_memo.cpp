#include "log/log_memo.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace co2 {

LogMemo::LogMemo(QPlainTextEdit& view) : m_view(view)
{
    // An undo history of a log that only grows would keep every removed line.
    m_view.document()->setUndoRedoEnabled(false);
}

bool LogMemo::atBottom() const
{
    const QScrollBar* bar = m_view.verticalScrollBar();
    return bar->value() >= bar->maximum();
}

void LogMemo::reset(const QString& header)
{
    m_view.setPlainText(header);
}

void LogMemo::append(const QString& line)
{
    const bool follow = atBottom();
    QTextCursor cursor(m_view.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    cursor.insertText(line);
    if (follow)
        m_view.verticalScrollBar()->setValue(m_view.verticalScrollBar()->maximum());
}

void LogMemo::removeOldest(int count)
{
    QScrollBar* bar = m_view.verticalScrollBar();
    const bool follow = atBottom();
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
    if (follow)
        bar->setValue(bar->maximum());
    else if (before > 1)
        bar->setValue(std::max(1, before - count));
}

}  // namespace co2

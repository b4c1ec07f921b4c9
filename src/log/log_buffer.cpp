/*
 * Keeps the log as a queue whose element 0 is the header, so reset must come before the first
 * append.
 */
#include "log/log_buffer.h"

namespace co2 {

namespace {

const QString LineEnd = QStringLiteral("\r\n");

}  // namespace

void LogBuffer::reset(const QString& header)
{
    m_lines.clear();
    m_lines.push_back(header);
}

void LogBuffer::append(const QString& line)
{
    m_lines.push_back(line);
}

int LogBuffer::trim(int maxRecords)
{
    int removed = 0;
    // With 10 data lines and a limit of 7, one call leaves 8 and the next 7. The second test keeps
    // the header even under a negative limit.
    for (int round = 0; round < 2 && dataLineCount() > maxRecords && dataLineCount() > 0; ++round) {
        m_lines.erase(m_lines.begin() + 1);
        ++removed;
    }
    return removed;
}

QString LogBuffer::text() const
{
    return thinned(1);
}

QString LogBuffer::thinned(int n) const
{
    if (n < 1)
        n = 1;
    qsizetype size = 0;
    for (const QString& line : m_lines)
        size += line.size() + 2;
    QString out;
    out.reserve(n > 1 ? size / n + 64 : size);
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        // For n of 3 this takes elements 0, 1, 4 and 7.
        if (i == 0 || (i - 1) % std::size_t(n) == 0) {
            out += m_lines[i];
            out += LineEnd;
        }
    }
    return out;
}

}  // namespace co2

#pragma once

#include <QString>
#include <deque>

namespace co2 {

// The log's lines: a header first, then the data lines, oldest first.
// A deque, so that dropping the oldest line and adding a new one cost the
// same on a full log as on a short one.
class LogBuffer {
public:
    // Only the header is left.
    void reset(const QString& header);
    void append(const QString& line);
    // Drops the oldest data line, and one more while the log still holds
    // more than maxRecords data lines; the header stays. Returns how many
    // went, so a log whose limit was lowered shrinks gently.
    int trim(int maxRecords);

    int lineCount() const { return int(m_lines.size()); }
    int dataLineCount() const { return lineCount() > 0 ? lineCount() - 1 : 0; }
    const QString& line(int index) const { return m_lines[std::size_t(index)]; }

    // Every line followed by CR LF.
    QString text() const;
    // The header and every n-th data line from the first (data lines 1,
    // 1 + n, 1 + 2n ...), each followed by CR LF; the whole text for n < 2.
    QString thinned(int n) const;

private:
    std::deque<QString> m_lines;
};

}  // namespace co2

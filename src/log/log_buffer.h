#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <deque>
#include <vector>

namespace co2 {

// The log's lines: a header first, then the data lines, oldest first.
// A full log is tens of thousands of short lines, kept all day: they are
// held as UTF-8 bytes back to back in one block, each followed by a line
// feed, with the offset where each starts. Dropping the oldest line only
// moves the start on; the block is closed up now and then, so adding and
// dropping cost the same on a full log as on a short one.
class LogBuffer {
public:
    // Only the header is left.
    void reset(const QString& header);
    // Throws std::bad_alloc or std::length_error when the line cannot be held.
    void append(const QString& line);
    // A new first line; the data lines stay.
    void setHeader(const QString& header);
    // Drops the oldest data line, and one more while the log still holds
    // more than maxRecords data lines; the header stays. Returns how many
    // went, so a log whose limit was lowered shrinks gently.
    int trim(int maxRecords);

    int lineCount() const { return 1 + dataLineCount(); }
    int dataLineCount() const { return int(m_starts.size()); }
    // The line made again from its bytes; index 0 is the header.
    QString line(int index) const;
    QByteArrayView lineBytes(int index) const;

    // Every line followed by CR LF.
    QString text() const;
    // The header and every n-th data line from the first (data lines 1,
    // 1 + n, 1 + 2n ...), each followed by CR LF; the whole text for n < 2.
    QString thinned(int n) const;
    // The same as UTF-8, as a file holds it, made without a copy as text.
    QByteArray thinnedBytes(int n) const;
    // The data lines from `first` (1 for the oldest) to the last, joined by
    // line feeds, as a text view takes them; empty when there are none.
    QString dataLinesFrom(int first) const;

private:
    void closeUp();

    QByteArray m_header;
    // The data lines' bytes, each with a line feed after it, from the
    // oldest kept line's start; what is before it is dropped lines.
    std::vector<char> m_bytes;
    std::deque<std::uint32_t> m_starts;
};

}  // namespace co2

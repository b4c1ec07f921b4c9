#include "log/log_buffer.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace co2 {

namespace {

constexpr char LineFeed = '\n';
// Dropped lines' bytes are let stand until they are a quarter of the live
// ones (and at least this much): a full log then closes up every few
// thousand lines, each time moving what it holds once.
constexpr std::size_t LeastDeadBytes = 16 * 1024;

}  // namespace

void LogBuffer::reset(const QString& header)
{
    m_header = header.toUtf8();
    // A cleared log gives its memory back rather than keep the block of a
    // full one.
    std::vector<char>().swap(m_bytes);
    std::deque<std::uint32_t>().swap(m_starts);
}

void LogBuffer::setHeader(const QString& header)
{
    m_header = header.toUtf8();
}

void LogBuffer::append(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    const std::size_t needed = std::size_t(bytes.size()) + 1;
    if (m_bytes.size() + needed > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("log too large");
    // Both or neither: a failed append leaves the log as it was.
    m_starts.push_back(std::uint32_t(m_bytes.size()));
    try {
        m_bytes.insert(m_bytes.end(), bytes.cbegin(), bytes.cend());
        m_bytes.push_back(LineFeed);
    } catch (...) {
        m_bytes.resize(m_starts.back());
        m_starts.pop_back();
        throw;
    }
}

int LogBuffer::trim(int maxRecords)
{
    int removed = 0;
    for (int round = 0; round < 2 && dataLineCount() > maxRecords && dataLineCount() > 0; ++round) {
        m_starts.pop_front();
        ++removed;
    }
    if (removed > 0)
        closeUp();
    return removed;
}

void LogBuffer::closeUp()
{
    if (m_starts.empty()) {
        m_bytes.clear();
        return;
    }
    const std::uint32_t dead = m_starts.front();
    const std::size_t live = m_bytes.size() - dead;
    if (dead < LeastDeadBytes || dead < live / 4)
        return;
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + dead);
    for (std::uint32_t& start : m_starts)
        start -= dead;
}

QByteArrayView LogBuffer::lineBytes(int index) const
{
    if (index <= 0)
        return m_header;
    const std::size_t k = std::size_t(index - 1);
    const std::size_t start = m_starts[k];
    const std::size_t end = k + 1 < m_starts.size() ? m_starts[k + 1] : m_bytes.size();
    return QByteArrayView(m_bytes.data() + start, qsizetype(end - start - 1));
}

QString LogBuffer::line(int index) const
{
    return QString::fromUtf8(lineBytes(index));
}

QString LogBuffer::text() const
{
    return thinned(1);
}

QString LogBuffer::thinned(int n) const
{
    return QString::fromUtf8(thinnedBytes(n));
}

QByteArray LogBuffer::thinnedBytes(int n) const
{
    if (n < 1)
        n = 1;
    const std::size_t dataBytes = m_starts.empty() ? 0 : m_bytes.size() - m_starts.front();
    QByteArray out;
    // One more byte per line for the CR.
    out.reserve(m_header.size() + 2 + qsizetype((dataBytes + m_starts.size()) / std::size_t(n)) + 64);
    out += m_header;
    out += "\r\n";
    for (int i = 1; i <= dataLineCount(); i += n) {
        out += lineBytes(i);
        out += "\r\n";
    }
    return out;
}

QString LogBuffer::dataLinesFrom(int first) const
{
    first = std::max(first, 1);
    if (first > dataLineCount())
        return QString();
    const std::size_t start = m_starts[std::size_t(first - 1)];
    // The lines stand one after another, each ending in a line feed: the
    // last one's is left off.
    return QString::fromUtf8(m_bytes.data() + start, qsizetype(m_bytes.size() - start - 1));
}

}  // namespace co2

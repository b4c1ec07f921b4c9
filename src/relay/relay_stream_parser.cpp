#include "relay/relay_stream_parser.h"

#include <algorithm>
#include <cstring>

#include "relay/relay_wire.h"

namespace co2 {

namespace {

// Input is taken in slices so the buffer stays small whatever one read holds.
inline constexpr qsizetype SliceBytes = 16 * 1024;

// Whether the bytes at hand could be the start of a frame message that has
// not arrived in full: every trailer byte present so far is right.
bool couldBeFramePrefix(const char* data, qsizetype available)
{
    static constexpr char trailer[] = {'\x0D', 0, 0, 0, '\x0D', '\x0A'};
    for (qsizetype i = 4; i < available && i < relay_wire::FrameMessageBytes; ++i) {
        if (data[i] != trailer[i - 4])
            return false;
    }
    return available < relay_wire::FrameMessageBytes;
}

// The first index at or after `from` where `needle` starts, or -1; `cache`
// holds an earlier answer, reused while it is still at or after `from`, so
// that a long run of "[[" costs one search, not one per byte.
qsizetype findFrom(const QByteArray& buffer, QByteArrayView needle, qsizetype from, qsizetype& cache,
                   qsizetype& cacheFrom)
{
    if (cacheFrom >= 0 && cacheFrom <= from && (cache < 0 || cache >= from))
        return cache;
    cache = buffer.indexOf(needle, from);
    cacheFrom = from;
    return cache;
}

}  // namespace

std::vector<RelayMessage> RelayStreamParser::feed(QByteArrayView bytes)
{
    std::vector<RelayMessage> out;
    for (qsizetype offset = 0; offset < bytes.size(); offset += SliceBytes) {
        m_buffer.append(bytes.sliced(offset, std::min(SliceBytes, bytes.size() - offset)));
        scan(out);
    }
    return out;
}

void RelayStreamParser::clear()
{
    m_buffer.clear();
}

void RelayStreamParser::scan(std::vector<RelayMessage>& out)
{
    const char* d = m_buffer.constData();
    const qsizetype n = m_buffer.size();
    qsizetype closeAt = -1, closeFrom = -1, nulAt = -1, nulFrom = -1;
    qsizetype pos = 0;
    while (pos < n) {
        const qsizetype available = n - pos;
        // A whole frame wins where a label reply could also begin: a frame
        // with item code '[' and value high byte '[' is still a frame. The
        // one exception is "[[]]", the empty label: it would otherwise come
        // out as a label or as a frame depending on where a read ended, and
        // as a frame its checksum is wrong, so no relay sends it.
        const bool emptyLabel = available >= 4 && std::memcmp(d + pos, "[[]]", 4) == 0;
        if (available >= relay_wire::FrameMessageBytes && !emptyLabel && relay_wire::LooksLikeFrameMessage(d + pos)) {
            RelayMessage message;
            std::memcpy(message.frame.data(), d + pos, message.frame.size());
            out.push_back(std::move(message));
            pos += relay_wire::FrameMessageBytes;
            continue;
        }
        if (d[pos] == '[' && (available == 1 || d[pos + 1] == '[')) {
            if (available == 1)
                break;  // the rest of "[[" may follow
            // The label ends at the first "]]". Device strings are C strings,
            // so a NUL before it means these bytes are no label reply (a frame
            // behind garbage, say): skip instead of waiting for a "]]".
            const qsizetype close = findFrom(m_buffer, QByteArrayView("]]", 2), pos + 2, closeAt, closeFrom);
            const qsizetype nul = findFrom(m_buffer, QByteArrayView("\0", 1), pos + 2, nulAt, nulFrom);
            const bool nulFirst = nul >= 0 && (close < 0 || nul < close);
            if (!nulFirst) {
                if (close >= 0 && close - (pos + 2) <= MaxLabelBytes) {
                    RelayMessage message;
                    message.kind = RelayMessage::Kind::Label;
                    message.label = m_buffer.mid(pos + 2, close - (pos + 2));
                    out.push_back(std::move(message));
                    pos = close + 2;
                    continue;
                }
                if (close < 0 && available <= MaxPendingBytes)
                    break;  // the rest of the label may follow
            }
        }
        if (couldBeFramePrefix(d + pos, available))
            break;
        ++pos;
        ++m_skipped;
    }
    m_buffer.remove(0, pos);
}

}  // namespace co2

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <vector>

#include "core/sensor_frame.h"

namespace co2 {

// One message read from a relay.
struct RelayMessage {
    enum class Kind { Frame, Label };
    Kind kind = Kind::Frame;
    SensorFrame frame{};  // Kind::Frame
    QByteArray label;     // Kind::Label: the bytes between "[[" and "]]"
};

// Splits the byte stream from a relay into its messages. TCP keeps no
// message boundaries, so one read may hold several messages or part of one:
// whole messages come out in order however the bytes were cut, an incomplete
// one waits for the rest, and bytes that begin no message are skipped one by
// one until a message fits again. No sockets here, so any byte sequence can
// be fed to it.
class RelayStreamParser {
public:
    // The longest label taken. A label is three device strings and a few
    // separators; a longer run without "]]" is no label reply at all.
    static constexpr qsizetype MaxLabelBytes = 4096;
    // The most bytes kept between calls: an unfinished label reply.
    static constexpr qsizetype MaxPendingBytes = MaxLabelBytes + 3;

    // Takes the next bytes of the stream; returns the messages they complete.
    std::vector<RelayMessage> feed(QByteArrayView bytes);
    void clear();

    qsizetype pendingBytes() const { return m_buffer.size(); }
    std::uint64_t skippedBytes() const { return m_skipped; }

private:
    void scan(std::vector<RelayMessage>& out);

    QByteArray m_buffer;
    std::uint64_t m_skipped = 0;
};

}  // namespace co2

#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <optional>

#include "support/loopback.h"

namespace co2::test {

// One answer as a client reads it.
struct Answer {
    QByteArray statusLine;
    QMap<QByteArray, QByteArray> fields;  // by lower-case name
    QByteArray body;
};

// Takes the first answer off `bytes` once it has come whole; an answer to
// HEAD has no body, whatever its Content-Length says.
inline std::optional<Answer> TakeAnswer(QByteArray& bytes, bool toHead = false)
{
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    Answer answer;
    const QList<QByteArray> lines = bytes.left(headEnd).split('\n');
    answer.statusLine = lines.front().trimmed();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        answer.fields[lines[i].left(colon).toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    const qsizetype length = toHead ? 0 : answer.fields.value("content-length").toLongLong();
    if (bytes.size() < headEnd + 4 + length)
        return std::nullopt;
    answer.body = bytes.mid(headEnd + 4, length);
    bytes.remove(0, headEnd + 4 + length);
    return answer;
}

inline std::optional<Answer> AwaitAnswer(LoopbackPeer& peer, bool toHead = false)
{
    std::optional<Answer> answer;
    waitFor([&] { return (answer = TakeAnswer(peer.received, toHead)).has_value(); });
    return answer;
}

}  // namespace co2::test

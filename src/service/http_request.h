#pragma once

#include <QByteArray>

namespace co2 {

// What a server of one page takes from a request's head (HTTP/1.0 and 1.1).
struct HttpRequest {
    QByteArray method;          // as sent: methods are case-sensitive
    QByteArray path;            // the target's path, its query left off; "*" or empty for the server
    QByteArray query;           // what follows the target's "?", as sent
    QByteArray acceptLanguage;  // the Accept-Language field's value, empty when none came
    bool keepAlive = false;     // the connection may carry another request
    bool bodyFollows = false;   // bytes follow the head that are not read
    qsizetype headLength = 0;   // the head's bytes, its empty line and any empty lines before it included
};

// A request's head read from the bytes that came so far: whole, still
// coming, or refused with a status (the connection then ends).
struct HttpHead {
    enum class Kind { Incomplete, Whole, Refused };
    Kind kind = Kind::Incomplete;
    HttpRequest request;  // when Whole
    int refusal = 0;      // when Refused: 400, 414, 431 or 505
};

// A longer target is refused with 414, a longer head with 431; a client
// that sends more than the head bound without a whole head is refused too.
inline constexpr qsizetype LongestHttpTarget = 2048;
inline constexpr qsizetype LongestHttpHead = 8192;

HttpHead ReadHttpHead(const QByteArray& bytes);

// The reason phrase of the statuses the server sends.
QByteArray HttpReasonPhrase(int status);

}  // namespace co2

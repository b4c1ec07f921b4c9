#include "service/http_request.h"

#include <QByteArrayView>
#include <QList>
#include <algorithm>
#include <cstring>
#include <optional>

namespace co2 {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isTokenChar(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
           || (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

bool isToken(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

// A target is visible ASCII: no blank, no control character, no raw byte
// above 0x7F (those come percent-encoded).
bool isTarget(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

// A field value: visible characters, blanks and bytes above 0x7F, no
// control character but the tab.
bool isFieldValue(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == '\t' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F); });
}

QByteArrayView trimmedBlanks(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

bool sameWord(QByteArrayView a, const char* b)
{
    return a.compare(QByteArrayView(b), Qt::CaseInsensitive) == 0;
}

// The path of an origin-form target ("/metrics?x") or of an absolute-form
// one ("http://host:9464/metrics"); "*" for the server as a whole, empty for
// a CONNECT's host and port; nothing for a target of no form.
std::optional<QByteArray> pathOf(QByteArrayView method, QByteArrayView target)
{
    if (target == "*")
        return QByteArray("*");
    if (method == "CONNECT")
        return QByteArray();
    if (!target.startsWith('/')) {
        qsizetype scheme = 0;
        for (const char* prefix : {"http://", "https://"}) {
            const QByteArrayView p(prefix);
            if (target.size() > p.size() && sameWord(target.first(p.size()), prefix))
                scheme = p.size();
        }
        if (scheme == 0)
            return std::nullopt;
        const QByteArrayView rest = target.sliced(scheme);
        qsizetype authorityEnd = 0;
        while (authorityEnd < rest.size() && rest[authorityEnd] != '/' && rest[authorityEnd] != '?')
            ++authorityEnd;
        if (authorityEnd == 0)
            return std::nullopt;
        target = rest.sliced(authorityEnd);
        if (!target.startsWith('/'))
            return QByteArray("/");
    }
    const qsizetype query = target.indexOf('?');
    return (query < 0 ? target : target.first(query)).toByteArray();
}

HttpHead refused(int status)
{
    HttpHead head;
    head.kind = HttpHead::Kind::Refused;
    head.refusal = status;
    return head;
}

// One line from `from` to its LF, without the LF and a CR before it; false
// while the LF has not come.
bool lineAt(const QByteArray& bytes, qsizetype from, QByteArrayView& line, qsizetype& next)
{
    const qsizetype end = bytes.indexOf('\n', from);
    if (end < 0)
        return false;
    line = QByteArrayView(bytes).sliced(from, end - from);
    if (line.endsWith('\r'))
        line.chop(1);
    next = end + 1;
    return true;
}

}  // namespace

HttpHead ReadHttpHead(const QByteArray& bytes)
{
    // Empty lines before the request line are skipped: a client may send
    // one after a body.
    qsizetype at = 0;
    while (at < bytes.size()
           && (bytes[at] == '\n' || (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n')))
        at += bytes[at] == '\n' ? 1 : 2;

    QByteArrayView requestLine;
    qsizetype next = 0;
    if (!lineAt(bytes, at, requestLine, next)) {
        // A huge target is told as such before its line has ended.
        const qsizetype space = bytes.indexOf(' ', at);
        const qsizetype targetEnd = space < 0 ? -1 : bytes.indexOf(' ', space + 1);
        if (space >= 0 && (targetEnd < 0 ? bytes.size() : targetEnd) - space - 1 > LongestHttpTarget)
            return refused(414);
        return bytes.size() > LongestHttpHead ? refused(400) : HttpHead{};
    }

    // method SP request-target SP HTTP-version, single spaces
    const qsizetype firstSpace = requestLine.indexOf(' ');
    const qsizetype secondSpace = firstSpace < 0 ? -1 : requestLine.indexOf(' ', firstSpace + 1);
    if (secondSpace < 0 || requestLine.indexOf('\r') >= 0)
        return refused(400);
    const QByteArrayView method = requestLine.first(firstSpace);
    const QByteArrayView target = requestLine.sliced(firstSpace + 1, secondSpace - firstSpace - 1);
    const QByteArrayView version = requestLine.sliced(secondSpace + 1);
    if (!isToken(method))
        return refused(400);
    if (target.size() > LongestHttpTarget)
        return refused(414);
    const std::optional<QByteArray> path = pathOf(method, target);
    if (target.isEmpty() || !isTarget(target) || !path)
        return refused(400);
    if (version.size() != 8 || !version.startsWith("HTTP/") || version[6] != '.' || !isDigit(version[5])
        || !isDigit(version[7]))
        return refused(400);
    if (version[5] != '1')
        return refused(505);
    const bool http11 = version[7] >= '1';

    int hosts = 0;
    bool close = false;
    bool keepAlive = false;
    bool bodyFollows = false;
    QByteArrayView contentLength;
    QByteArray acceptLanguage;
    for (;;) {
        QByteArrayView field;
        if (!lineAt(bytes, next, field, next))
            return bytes.size() > LongestHttpHead ? refused(431) : HttpHead{};
        if (next > LongestHttpHead)
            return refused(431);
        if (field.isEmpty())
            break;
        // A line that continues the one before (obsolete folding), a blank
        // before the colon, a bare CR or a control character: refused.
        const qsizetype colon = field.indexOf(':');
        if (colon < 0 || !isToken(field.first(colon)))
            return refused(400);
        const QByteArrayView name = field.first(colon);
        const QByteArrayView value = trimmedBlanks(field.sliced(colon + 1));
        if (!isFieldValue(value))
            return refused(400);
        if (sameWord(name, "host")) {
            ++hosts;
        } else if (sameWord(name, "connection")) {
            for (const QByteArrayView option : QByteArray(value.data(), value.size()).split(',')) {
                const QByteArrayView word = trimmedBlanks(option);
                close = close || sameWord(word, "close");
                keepAlive = keepAlive || sameWord(word, "keep-alive");
            }
        } else if (sameWord(name, "content-length")) {
            if (value.isEmpty() || !std::all_of(value.begin(), value.end(), isDigit)
                || (!contentLength.isEmpty() && contentLength != value))
                return refused(400);
            contentLength = value;
            bodyFollows = bodyFollows || value.count('0') != value.size();
        } else if (sameWord(name, "transfer-encoding")) {
            bodyFollows = true;
        } else if (sameWord(name, "accept-language")) {
            acceptLanguage = value.toByteArray();
        }
    }
    // HTTP/1.1 names its host once; nobody names it twice.
    if (hosts > 1 || (http11 && hosts != 1))
        return refused(400);

    HttpHead head;
    head.kind = HttpHead::Kind::Whole;
    head.request.method = method.toByteArray();
    head.request.path = *path;
    if (const qsizetype query = target.indexOf('?'); query >= 0 && *path != "*")
        head.request.query = target.sliced(query + 1).toByteArray();
    head.request.acceptLanguage = acceptLanguage;
    // A body is not read: its connection ends after the answer.
    head.request.bodyFollows = bodyFollows;
    head.request.keepAlive = !bodyFollows && !close && (http11 || keepAlive);
    head.request.headLength = next;
    return head;
}

QByteArray HttpReasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 503:
        return "Service Unavailable";
    case 414:
        return "URI Too Long";
    case 431:
        return "Request Header Fields Too Large";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Error";
    }
}

}  // namespace co2

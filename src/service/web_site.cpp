/*
 * Maps a request to a complete answer: status, type, body and extra header fields. answer()
 * settles refused methods and unknown paths first, then goes through the paths one by one, leaving
 * the query of /api/history to history(). The present reading, the store and the clock are fetched
 * through m_sources during the request, so an answer shows the state at that moment. The answers
 * pass through withSafety on their way out, those of history() included.
 */
#include "service/web_site.h"

#include <QUrlQuery>

#include "history/history_store.h"
#include "service/web_assets.h"

namespace co2 {

namespace {

const QByteArray JsonType = "application/json; charset=utf-8";
const QByteArray PlainText = "text/plain; charset=utf-8";

// Every answer: nothing from another host, no inline script or style, no
// framing, no guessing of types, no address of the page sent on.
const QByteArray SafetyFields = "Content-Security-Policy: default-src 'none'; script-src 'self'; style-src 'self'; "
                                "img-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'none'; "
                                "frame-ancestors 'none'\r\n"
                                "X-Content-Type-Options: nosniff\r\n"
                                "Referrer-Policy: no-referrer\r\n";
const QByteArray Fresh = "Cache-Control: no-store\r\n";

HttpAnswer withSafety(HttpAnswer answer)
{
    // The fields are joined as plain text, so an answer's own extra fields must each end in CRLF
    // as well.
    answer.extraFields = SafetyFields + answer.extraFields;
    return answer;
}

double qualityOf(QByteArrayView parameters)
{
    for (const QByteArray& parameter : parameters.toByteArray().split(';')) {
        const QByteArray p = parameter.trimmed();
        if (p.startsWith("q=") || p.startsWith("Q=")) {
            bool ok = false;
            const double q = p.mid(2).toDouble(&ok);
            // An unreadable quality counts as 0, which makes the caller pass over the item; a
            // missing one counts as 1.
            return ok ? q : 0.0;
        }
    }
    return 1.0;
}

}  // namespace

// Ranks by the primary tag, so "en-US" counts as "en". With "ja;q=0.8,en;q=0.9" English wins by
// quality; with "ja,en" both have 1.0 and Japanese wins by its lower place.
PageLanguage PageLanguageFor(const QByteArray& acceptLanguage)
{
    // The higher quality wins; of equal ones, the one named first.
    struct Rank {
        double quality = 0.0;
        int place = -1;
    } english, japanese;
    int place = 0;
    for (const QByteArray& item : acceptLanguage.split(',')) {
        const qsizetype semicolon = item.indexOf(';');
        const QByteArray range = item.left(semicolon < 0 ? item.size() : semicolon).trimmed().toLower();
        const double q = semicolon < 0 ? 1.0 : qualityOf(QByteArrayView(item).sliced(semicolon + 1));
        const qsizetype dash = range.indexOf('-');
        const QByteArray primary = dash < 0 ? range : range.left(dash);
        Rank* rank = primary == "en" ? &english : primary == "ja" ? &japanese : nullptr;
        // The first usable item of a language settles its rank and later ones are ignored. Quality
        // 0 means not wanted and leaves the place at -1, as if the language were not named.
        if (rank && rank->place < 0 && q > 0.0)
            *rank = {q, place};
        ++place;
    }
    const bool japaneseFirst = japanese.place >= 0
                               && (english.place < 0 || japanese.quality > english.quality
                                   || (japanese.quality == english.quality && japanese.place < english.place));
    return japaneseFirst ? PageLanguage::Japanese : PageLanguage::English;
}

QByteArray WebSite::ReadingEvent(const WebReading& reading)
{
    // The blank line ends the event. Compact JSON has no line breaks, so one "data:" line holds it
    // whole.
    return "data: " + ReadingJson(reading) + "\n\n";
}

HttpAnswer WebSite::answer(const HttpRequest& request) const
{
    const bool reads = request.method == "GET" || request.method == "HEAD";
    const QByteArray& path = request.path;
    // Each path listed here needs its own branch below, because whatever is left at the end is
    // answered as the event stream. A POST to "/" gets 405, but to an unlisted path 404.
    const bool known = path == "/" || path == "/app.js" || path == "/app.css" || path == "/api/reading"
                       || path == "/api/history" || path == "/api/events";
    // Nothing here takes anything but reads, the server as a whole neither.
    if ((known || path.isEmpty() || path == "*") && !reads)
        return withSafety({405, PlainText, "Method not allowed\n", "Allow: GET, HEAD\r\n"});
    if (!known)
        return withSafety({404, PlainText, "Not found\n", {}});
    if (path == "/") {
        const PageLanguage language = PageLanguageFor(request.acceptLanguage);
        return withSafety({200, "text/html; charset=utf-8", PageHtml(language, m_sources.reading()),
                           Fresh + "Vary: Accept-Language\r\nContent-Language: "
                               + (language == PageLanguage::Japanese ? "ja" : "en") + "\r\n"});
    }
    if (path == "/app.js")
        return withSafety({200, "text/javascript; charset=utf-8", PageScript(), "Cache-Control: no-cache\r\n"});
    if (path == "/app.css")
        return withSafety({200, "text/css; charset=utf-8", PageStyle(), "Cache-Control: no-cache\r\n"});
    if (path == "/api/reading")
        return withSafety({200, JsonType, ReadingJson(m_sources.reading()) + '\n', Fresh});
    if (path == "/api/history")
        return withSafety(history(request.query));
    // The stream says how soon to come back after the service went away.
    HttpAnswer stream{200, "text/event-stream; charset=utf-8", "retry: 2000\n\n" + ReadingEvent(m_sources.reading()),
                      Fresh};
    stream.eventStream = true;
    return withSafety(stream);
}

HttpAnswer WebSite::history(const QByteArray& query) const
{
    const QUrlQuery items(QString::fromLatin1(query));
    // The entry at index 2 is "24h", the default, so the order of WebSpans matters here. An empty
    // "span=" counts as given, matches no name and gets 400.
    const WebSpan* chosen = &WebSpans[2];
    if (items.hasQueryItem(QStringLiteral("span"))) {
        const QString name = items.queryItemValue(QStringLiteral("span"), QUrl::FullyDecoded);
        chosen = nullptr;
        for (const WebSpan& span : WebSpans)
            if (name == QLatin1String(span.name))
                chosen = &span;
        if (!chosen)
            return {400, JsonType, ErrorJson(QStringLiteral("span must be one of 1h, 6h, 24h, 7d")) + '\n', Fresh};
    }
    // Read once, so that the unit the series is made in and the unit named in the JSON cannot
    // differ within one answer.
    const WebReading reading = m_sources.reading();
    const HistoryStore& store = m_sources.history();
    const TimeRange range = SpanRange(chosen->span, store, m_sources.nowMsecs());
    const DisplaySeries series = Decimate(store.range(range.from, range.to), range, WebHistoryBuckets, reading.celsius);
    return {200, JsonType, HistoryJson(chosen->name, range, series, reading) + '\n', Fresh};
}

}  // namespace co2

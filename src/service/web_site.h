#pragma once

#include <QByteArray>
#include <functional>

#include "service/http_connection.h"
#include "service/web_reading.h"

namespace co2 {

class HistoryStore;

// The language of the page, by the browser's Accept-Language: the one of
// English and Japanese it ranks higher, English when it names neither.
enum class PageLanguage { English, Japanese };
PageLanguage PageLanguageFor(const QByteArray& acceptLanguage);

// What the live page's server answers, read-only: GET and HEAD of
//   /             the page (its texts in the browser's language)
//   /app.js, /app.css  its script and style
//   /api/reading  the present as JSON
//   /api/history?span=1h|6h|24h|7d  the chart's readings as JSON (24h by default)
//   /api/events   an event stream: the present now and at each change
// Another method gets 405, another path 404. Every answer carries a
// Content-Security-Policy that lets the page run its own script and
// style only and reach no other host.
class WebSite {
public:
    struct Sources {
        std::function<WebReading()> reading;
        std::function<const HistoryStore&()> history;
        std::function<qint64()> nowMsecs;
    };
    explicit WebSite(Sources sources) : m_sources(std::move(sources)) {}

    HttpAnswer answer(const HttpRequest& request) const;

    // One event of the stream for the reading.
    static QByteArray ReadingEvent(const WebReading& reading);

private:
    HttpAnswer history(const QByteArray& query) const;

    Sources m_sources;
};

}  // namespace co2

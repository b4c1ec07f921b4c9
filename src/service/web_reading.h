#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "core/alarm_band.h"
#include "history/history_span.h"

namespace co2 {

// What the live page and its JSON interface show of the present.
struct WebReading {
    bool waiting = true;  // no reading flows: "Waiting..."
    std::optional<int> co2Ppm;
    std::optional<double> temperature;  // in the unit in use
    bool celsius = true;
    // Where the sensor reports it; none until then.
    std::optional<double> humidityPercent;
    std::optional<qint64> timeMsecs;  // of the CO2 reading, since 1970 (UTC)
    QString timeText;                 // the same as local time, ISO 8601 with its offset
    AlarmBand band = AlarmBand::Fine;
    // The lamp's colours of the three bands, 0x00BBGGRR as the settings keep them.
    std::array<std::uint32_t, 3> bandColors{0x00FFFF00, 0x0000FFFF, 0x000000FF};
    WarningLevels levels;
    QString sensor;  // the sensor's name, or the label of the relay read
};

// The spans the page and /api/history offer, by their names in a query.
struct WebSpan {
    const char* name;
    HistorySpan span;
};
inline constexpr std::array<WebSpan, 4> WebSpans{{
    {"1h", HistorySpan::Hour},
    {"6h", HistorySpan::SixHours},
    {"24h", HistorySpan::Day},
    {"7d", HistorySpan::Week},
}};

// The most points of each series /api/history gives, however long the span.
inline constexpr int WebHistoryBuckets = 360;

// The JSON texts. Every string is escaped as JSON asks, and "<", ">" and
// "&" as \u escapes besides, so that a text from outside stays a string
// even where the JSON lands inside a page.
QByteArray ReadingJson(const WebReading& reading);
QByteArray HistoryJson(const char* spanName, TimeRange range, const DisplaySeries& series, const WebReading& reading);
QByteArray ErrorJson(const QString& text);

// "#rrggbb" of a colour kept as 0x00BBGGRR.
QByteArray CssColor(std::uint32_t colorRef);

// A text made safe inside an HTML element or a quoted attribute.
QString HtmlEscaped(const QString& text);

}  // namespace co2

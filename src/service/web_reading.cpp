/*
 * Turns a WebReading or a chart series into compact JSON, and formats colours for CSS and text for
 * HTML. The public JSON builders fill a QJsonObject and hand it to safeJson, where it becomes
 * bytes. Reading and history share bandsObject, so both give the limits and colours alike. No
 * state is kept between calls.
 */
#include "service/web_reading.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace co2 {

namespace {

// Fine leaves the switch and shares the last return, so a value outside the enumerators gives
// "fine" too.
const char* bandName(AlarmBand band)
{
    switch (band) {
    case AlarmBand::AboveLevel1:
        return "level1";
    case AlarmBand::AboveLevel2:
        return "level2";
    case AlarmBand::Fine:
        break;
    }
    return "fine";
}

QJsonValue optionalNumber(const std::optional<double>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Inside a JSON text these three stand only in strings, where their \u
// forms mean the same.
QByteArray safeJson(const QJsonObject& object)
{
    QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // The replacements contain none of the three characters, so the order of the calls does not
    // matter.
    text.replace('<', "\\u003c").replace('>', "\\u003e").replace('&', "\\u0026");
    return text;
}

QJsonObject bandsObject(const WebReading& r)
{
    QJsonArray colors;
    for (const std::uint32_t color : r.bandColors)
        colors.append(QString::fromLatin1(CssColor(color)));
    return {{"level1", r.levels.level1}, {"level2", r.levels.level2}, {"colors", colors}};
}

// Zero decimals rounds to whole numbers; any other value means one decimal: 21.46 becomes 214.6,
// rounds to 215 and gives 21.5.
QJsonArray pointsArray(const std::vector<ChartPoint>& points, int decimals)
{
    QJsonArray out;
    const double scale = decimals == 0 ? 1.0 : 10.0;
    for (const ChartPoint& p : points)
        out.append(QJsonArray{qint64(p.x), std::round(p.y * scale) / scale});
    return out;
}

}  // namespace

QByteArray CssColor(std::uint32_t colorRef)
{
    // Red is the lowest byte, so 0x0000FFFF gives "#ffff00". The padding keeps a byte below 16 at
    // two digits.
    const auto hex = [](std::uint32_t byte) { return QByteArray::number(byte & 0xFFu, 16).rightJustified(2, '0'); };
    return '#' + hex(colorRef) + hex(colorRef >> 8) + hex(colorRef >> 16);
}

QString HtmlEscaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // One pass over the source, so the "&" of an entity just written is not escaped again.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A missing value keeps its key and becomes null. The band's number is the index into bandColors,
// so it must stay within 0 to 2.
QByteArray ReadingJson(const WebReading& r)
{
    const QString unit = r.celsius ? QStringLiteral("°C") : QStringLiteral("°F");
    QJsonObject o{
        {"waiting", r.waiting},
        {"co2", r.co2Ppm ? QJsonValue(*r.co2Ppm) : QJsonValue(QJsonValue::Null)},
        {"co2Unit", "ppm"},
        {"temperature", optionalNumber(r.temperature)},
        {"temperatureUnit", unit},
        {"humidity", optionalNumber(r.humidityPercent)},
        {"humidityUnit", "%"},
        {"time", r.timeMsecs ? QJsonValue(r.timeText) : QJsonValue(QJsonValue::Null)},
        {"timeMs", r.timeMsecs ? QJsonValue(*r.timeMsecs) : QJsonValue(QJsonValue::Null)},
        {"band", bandName(r.band)},
        {"color", QString::fromLatin1(CssColor(r.bandColors[static_cast<std::size_t>(r.band)]))},
        {"bands", bandsObject(r)},
        {"sensor", r.sensor},
    };
    return safeJson(o);
}

// Nothing is converted here: the series must already be in the unit that r.celsius names.
QByteArray HistoryJson(const char* spanName, TimeRange range, const DisplaySeries& series, const WebReading& r)
{
    const QJsonObject o{
        {"span", spanName},
        {"from", range.from},
        {"to", range.to},
        {"temperatureUnit", r.celsius ? QStringLiteral("°C") : QStringLiteral("°F")},
        {"bands", bandsObject(r)},
        {"co2", pointsArray(series.co2, 0)},
        {"temperature", pointsArray(series.temperature, 1)},
    };
    return safeJson(o);
}

QByteArray ErrorJson(const QString& text)
{
    return safeJson(QJsonObject{{"error", text}});
}

}  // namespace co2

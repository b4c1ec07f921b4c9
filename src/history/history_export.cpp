/*
 * Turns readings into log text, and that text into CSV bytes, so a change to the line layout
 * reaches both outputs. Two helpers build the CO2 and temperature fields, using each point's flags
 * to put back padding or a sign that its rounded numbers no longer show.
 */
#include "history/history_export.h"

#include <QDateTime>
#include <algorithm>
#include <optional>

#include "core/date_pattern.h"
#include "log/csv_file.h"
#include "log/log_lines.h"

namespace co2 {

namespace {

QString co2Text(const HistoryPoint& p)
{
    if (!p.hasCo2())
        return QStringLiteral(" ----");
    // 999 gives " 999" and 1000 gives "1000", but a 1000 flagged as padded gives " 1000".
    const bool blank = p.co2 < 1000 || (p.flags & HistoryPoint::Co2Padded);
    return blank ? QString::asprintf(" %2d", p.co2) : QString::asprintf("%2d", p.co2);
}

QString temperatureText(const HistoryPoint& p, bool celsius)
{
    if (celsius != !p.fahrenheit())
        return QString::asprintf("%3.1f", p.temperature(celsius));
    if (p.flags & HistoryPoint::NegativeZero)
        return QStringLiteral("-0.0");
    // The sign is written apart because integer division loses it: -5 tenths has a whole part of
    // 0, yet must read "-0.5".
    const int magnitude = p.tenths < 0 ? -p.tenths : p.tenths;
    return QString::asprintf("%s%d.%d", p.tenths < 0 ? "-" : "", magnitude / 10, magnitude % 10);
}

}  // namespace

QString HistoryLogText(std::span<const HistoryPoint> points, bool celsius, const QString& dateFormat,
                       const UserLocale& locale)
{
    const QString crlf = QStringLiteral("\r\n");
    const DatePattern pattern = DatePattern::ForStamps(dateFormat);
    // One reading with humidity changes the header for the whole text; lines without a value still
    // leave the field out.
    const bool humidity = std::any_of(points.begin(), points.end(),
                                      [](const HistoryPoint& p) { return p.hasHumidity(); });
    QString text = ReadingHeader(celsius, humidity) + crlf;
    text.reserve(static_cast<qsizetype>(points.size()) * 32);
    for (const HistoryPoint& p : points) {
        text += StampField(pattern.format(QDateTime::fromMSecsSinceEpoch(p.msecs), locale));
        text += QStringLiteral(", ") + co2Text(p) + QStringLiteral(", ") + temperatureText(p, celsius);
        if (p.hasHumidity())
            text += QStringLiteral(", %1.%2").arg(p.humidity / 10).arg(p.humidity % 10);
        text += crlf;
    }
    return text;
}

QByteArray HistoryCsvBytes(std::span<const HistoryPoint> points, bool celsius, const QString& dateFormat,
                           const UserLocale& locale)
{
    return CsvBytes(HistoryLogText(points, celsius, dateFormat, locale), std::nullopt);
}

}  // namespace co2

/*
 * Builds the strings the log and its window show: column headers, data lines, statistics labels
 * with their hints, and caption pieces. The functions keep no state between calls apart from one
 * constant time pattern. The overloads taking a date format compile it and hand over to those
 * taking a compiled pattern, so a caller that keeps the pattern avoids compiling it for each line
 * or refresh.
 */
#include "log/log_lines.h"

#include "core/date_pattern.h"
#include "core/reading_state.h"

namespace co2 {

namespace {

QString hexBytes(const std::array<std::uint8_t, 8>& bytes)
{
    QString out;
    // Two digits and a comma for each of eight bytes make 24 characters.
    out.reserve(24);
    for (const std::uint8_t b : bytes)
        out += QStringLiteral("%1,").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return out;
}

}  // namespace

QString ReadingHeader(bool celsius, bool humidity)
{
    const QString header = celsius ? QStringLiteral("DateTime, CO2(ppm), Temp(C)")
                                   : QStringLiteral("DateTime, CO2(ppm), Temp(F)");
    return humidity ? header + QLatin1String(HumidityColumn) : header;
}

QString RawLine(const SensorFrame& asReceived, const QDateTime& now, const UserLocale& locale)
{
    // Compiled once, on the first call. Its leading blank follows the comma hexBytes leaves after
    // the last byte, which makes the time the ninth field.
    static const DatePattern stamp(QStringLiteral(" hh:mm:ss"));
    return hexBytes(asReceived) + stamp.format(now, locale);
}

QString ReadingLine(const ReadingState& reading, const QString& dateFormat, const UserLocale& locale)
{
    return ReadingLine(reading, DatePattern::ForStamps(dateFormat), locale);
}

QString ReadingLine(const ReadingState& reading, const DatePattern& stamps, const UserLocale& locale)
{
    const QString stamp = StampField(stamps.format(reading.Co2Time, locale));
    QString line;
    // The 6 covers up to three separators of two characters; the stamp already includes its
    // quotes.
    line.reserve(stamp.size() + reading.Co2Text.size() + reading.TempText.size() + reading.HumidityText.size() + 6);
    line += stamp;
    line += QLatin1String(", ");
    line += reading.Co2Text;
    line += QLatin1String(", ");
    line += reading.TempText;
    if (!reading.HumidityText.isEmpty()) {
        line += QLatin1String(", ");
        line += reading.HumidityText;
    }
    return line;
}

QString StampField(const QString& stamp)
{
    if (!stamp.contains(QLatin1Char(',')))
        return stamp;
    QString quoted = stamp;
    // Inner quotes are doubled before the outer pair goes on, or that pair would be doubled too:
    // a"b, c becomes "a""b, c".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString MagicTableLine(const XorTable& table)
{
    return hexBytes(table) + QStringLiteral(" Magic_table");
}

std::optional<StatisticsTexts> StatisticsTextsOf(const ReadingState& reading, const QString& dateFormat,
                                                 const UserLocale& locale)
{
    return StatisticsTextsOf(reading, DatePattern(StatisticsHintPattern(dateFormat)), locale);
}

QString StatisticsHintPattern(const QString& dateFormat)
{
    // Not trimmed: a blank date format leaves a blank.
    return dateFormat + QStringLiteral(" h:mm:ss");
}

std::optional<StatisticsTexts> StatisticsTextsOf(const ReadingState& reading, const DatePattern& hintPattern,
                                                 const UserLocale& locale)
{
    // The negated comparisons also turn away a NaN, and the count test keeps the average's
    // division from a zero divisor.
    if (reading.Co2Count <= 0 || !(reading.Co2Max > -1.0f) || !(reading.Co2Min < 100000.0f))
        return std::nullopt;
    const double max = reading.Co2Max;
    const double min = reading.Co2Min;
    StatisticsTexts texts;
    texts.max = QString::asprintf("Max:%5.0f", max);
    texts.min = QString::asprintf("Min:%5.0f", min);
    texts.ave = QString::asprintf("Ave: %3.1f", static_cast<double>(reading.Co2Sum) / reading.Co2Count);
    // Taken from the unrounded extremes, so it can differ from the labels: 800.4 and 400.6 show as
    // 800 and 401, yet give 400.
    texts.var = QString::asprintf("Vari: %1.0f", max - min);
    texts.maxHint = hintPattern.format(reading.Co2MaxTime, locale);
    texts.minHint = hintPattern.format(reading.Co2MinTime, locale);
    return texts;
}

QString CaptionWithCount(int dataLines)
{
    return QStringLiteral("Logging data  : ") + QString::number(dataLines);
}

QString OldestDroppedNote(bool japanese)
{
    return japanese ? QString::fromUtf8("（古い行から削除）") : QStringLiteral(" (oldest dropped)");
}

}  // namespace co2

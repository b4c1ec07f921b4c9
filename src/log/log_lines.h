#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "core/sensor_frame.h"

namespace co2 {

class DatePattern;
class UserLocale;
struct ReadingState;

// The texts of the log's lines. A line never holds a line break: the log
// keeps lines apart, and a file separates them with CR LF.
inline constexpr char RawHeader[] = "D0,D1,D2,D3,D4,D5,D6,D7, Time";
// With `humidity` a fourth column: "DateTime, CO2(ppm), Temp(C), RH(%)".
QString ReadingHeader(bool celsius, bool humidity = false);
inline constexpr char HumidityColumn[] = ", RH(%)";

// Each received byte as two upper-case hex digits and a comma, then the time
// as " hh:mm:ss": 50,0B,A1,FC,0D,00,00,00, 14:03:27
QString RawLine(const SensorFrame& asReceived, const QDateTime& now, const UserLocale& locale);

// "<time stamp>, <CO2 text>, <temperature text>", and ", <humidity text>"
// while a humidity is known; the time stamp is the CO2
// reading's time in the date format followed by " hh:mm:ss", trimmed, so
// an empty date format gives "hh:mm:ss".
QString ReadingLine(const ReadingState& reading, const QString& dateFormat, const UserLocale& locale);
// The same with the stamps' pattern compiled: DatePattern::ForStamps(dateFormat).
QString ReadingLine(const ReadingState& reading, const DatePattern& stamps, const UserLocale& locale);
// The time stamp as the first field of a reading line: as it stands, or in
// double quotes (inner quotes doubled) when it holds a comma, so that a date
// format such as "dd, mm, yyyy" does not add columns to the line.
QString StampField(const QString& stamp);

// The descrambler's table as hex bytes, then " Magic_table".
QString MagicTableLine(const XorTable& table);

// The four statistics labels and the two hints; nothing while there is no
// statistics period with data (count 0, or no extreme recorded yet).
struct StatisticsTexts {
    QString max;
    QString min;
    QString ave;
    QString var;
    QString maxHint;
    QString minHint;
};
std::optional<StatisticsTexts> StatisticsTextsOf(const ReadingState& reading, const QString& dateFormat,
                                                 const UserLocale& locale);
// The hints' pattern: the date format, a blank and "h:mm:ss", not trimmed.
QString StatisticsHintPattern(const QString& dateFormat);
// The same with the hints' pattern compiled from StatisticsHintPattern.
std::optional<StatisticsTexts> StatisticsTextsOf(const ReadingState& reading, const DatePattern& hints,
                                                 const UserLocale& locale);

// The logging window's captions.
inline constexpr char CaptionEmpty[] = "Logging data ";
QString CaptionWithCount(int dataLines);
// Added to the caption while a RAW log drops its oldest lines.
QString OldestDroppedNote(bool japanese);

}  // namespace co2

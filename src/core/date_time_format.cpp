/*
 * Turns a pattern into date-time text in one pass from left to right. At each position the first
 * matching token is written as digits and skipped; a character that starts no token is copied,
 * except that "/" and ":" become the locale's separators. One flag, carried from token to token,
 * settles whether "mm" is the month or the minutes.
 */
#include "core/date_time_format.h"

#include "core/user_locale.h"

namespace co2 {

namespace {

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

bool startsWithToken(const QString& pattern, qsizetype at, QLatin1StringView token)
{
    // Near the end of the pattern mid() returns fewer characters than the token has, so a token
    // that is cut off does not match.
    return pattern.mid(at, token.size()).compare(token, Qt::CaseInsensitive) == 0;
}

}  // namespace

QString FormatDateTime(const QString& pattern, const QDateTime& when, const UserLocale& locale)
{
    const QDate date = when.date();
    const QTime time = when.time();
    QString out;
    out.reserve(pattern.size() + 8);
    // Separators leave this flag alone: in "yyyy/mm/dd hh:mm" the first "mm" is the month, the
    // second the minutes.
    bool afterHour = false;  // "mm" right after an hour token means minutes

    qsizetype i = 0;
    while (i < pattern.size()) {
        // Longer tokens are tested first; with "yy" ahead of "yyyy", 2024 would come out as
        // "2424".
        if (startsWithToken(pattern, i, QLatin1StringView("yyyy"))) {
            out += QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
            i += 4;
            afterHour = false;
        } else if (startsWithToken(pattern, i, QLatin1StringView("yy"))) {
            out += twoDigits(date.year() % 100);
            i += 2;
            afterHour = false;
        } else if (startsWithToken(pattern, i, QLatin1StringView("mm"))) {
            out += twoDigits(afterHour ? time.minute() : date.month());
            i += 2;
            afterHour = false;
        } else if (startsWithToken(pattern, i, QLatin1StringView("dd"))) {
            out += twoDigits(date.day());
            i += 2;
            afterHour = false;
        } else if (startsWithToken(pattern, i, QLatin1StringView("hh"))) {
            out += twoDigits(time.hour());
            i += 2;
            afterHour = true;
        } else if (startsWithToken(pattern, i, QLatin1StringView("h"))) {
            out += QString::number(time.hour());
            i += 1;
            afterHour = true;
        } else if (startsWithToken(pattern, i, QLatin1StringView("ss"))) {
            out += twoDigits(time.second());
            i += 2;
            afterHour = false;
        } else {
            const QChar ch = pattern.at(i);
            if (ch == QLatin1Char('/'))
                out += locale.dateSeparator();
            else if (ch == QLatin1Char(':'))
                out += locale.timeSeparator();
            else
                out += ch;
            ++i;
        }
    }
    return out;
}

}  // namespace co2

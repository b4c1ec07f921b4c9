#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace co2 {

class UserLocale;

// The program's date-time pattern language, compiled once and used both to
// write time stamps and to read them back:
//   yyyy  four-digit year        yy  two-digit year (read back as 20yy)
//   mm    two-digit month, or minutes when the last letter token before
//         it was an hour token
//   dd    two-digit day          hh  two-digit hour (24-hour day)
//   h     hour without leading zero
//   ss    two-digit seconds
//   /     the locale's date separator   :  the locale's time separator
// Letters are matched in either case; every other character stands as it is.
class DatePattern {
public:
    DatePattern() = default;
    explicit DatePattern(const QString& pattern);

    // The pattern of a log line's time stamp: the date format followed by
    // the time of day, blanks at either end left out (an empty date format
    // gives "hh:mm:ss").
    static DatePattern ForStamps(const QString& dateFormat);

    // The separators are asked of the locale at each call.
    QString format(const QDateTime& when, const UserLocale& locale) const;

    // The numbers of a text that `format` wrote; -1 for what the pattern
    // does not hold. The separators were the writing locale's: any run of
    // non-digits stands for each of them.
    struct Fields {
        int year = -1, month = -1, day = -1;
        int hour = -1, minute = -1, second = -1;
    };
    // `utf8`: the text as written. Nothing when it does not follow the pattern.
    std::optional<Fields> parse(QByteArrayView utf8) const;

    // The date's fields in the order written: 'y', 'm' and 'd', one letter
    // for each token.
    QByteArray dateOrder() const;

private:
    struct Token {
        enum Kind { Year4, Year2, Month, Day, Hour2, Hour1, Minute, Second, DateSeparator, TimeSeparator, Literal };
        Kind kind = Literal;
        QString text;     // a Literal's characters, as they stand
        QByteArray utf8;  // the same, as a file holds them
    };
    std::vector<Token> m_tokens;
};

// For a pattern used once; a pattern used for many stamps is compiled once.
QString FormatDateTime(const QString& pattern, const QDateTime& when, const UserLocale& locale);

}  // namespace co2

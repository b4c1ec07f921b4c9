#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <algorithm>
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

namespace date_pattern_detail {
inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
}  // namespace date_pattern_detail

// Always inline: loading the chart reads a month's 1.3 million stamps with
// it, and as a call it made that load 240 ms where inline it takes 225 ms
// (the history benchmark); the compiler keeps it a call unless told.
[[gnu::always_inline]] inline std::optional<DatePattern::Fields> DatePattern::parse(QByteArrayView utf8) const
{
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    // Exactly `width` digits.
    auto fixed = [&](int width, int& into) {
        if (end - p < width)
            return false;
        int v = 0;
        for (int n = 0; n < width; ++n) {
            if (!date_pattern_detail::isDigit(p[n]))
                return false;
            v = v * 10 + (p[n] - '0');
        }
        p += width;
        into = v;
        return true;
    };
    // The digits the tokens right after `at` take, when no separator stands
    // between: what an hour without leading zero must leave them.
    auto digitsAfter = [&](std::size_t at) {
        int width = 0;
        for (std::size_t i = at + 1; i < m_tokens.size(); ++i) {
            const Token::Kind k = m_tokens[i].kind;
            if (k == Token::Year4)
                width += 4;
            else if (k == Token::Year2 || k == Token::Month || k == Token::Day || k == Token::Hour2
                     || k == Token::Minute || k == Token::Second)
                width += 2;
            else
                break;
        }
        return width;
    };
    int year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1;
    for (std::size_t i = 0; i < m_tokens.size(); ++i) {
        const Token& t = m_tokens[i];
        bool ok = true;
        switch (t.kind) {
        case Token::Year4:
            ok = fixed(4, year);
            break;
        case Token::Year2:
            ok = fixed(2, year);
            year += 2000;
            break;
        case Token::Month:
            ok = fixed(2, month);
            break;
        case Token::Day:
            ok = fixed(2, day);
            break;
        case Token::Hour2:
            ok = fixed(2, hour);
            break;
        case Token::Hour1: {
            int run = 0;
            while (p + run < end && date_pattern_detail::isDigit(p[run]))
                ++run;
            // "h" then "mm" writes 805 at 8:05 and 2359 at 23:59.
            ok = run > 0 && fixed(run - digitsAfter(i) >= 2 ? 2 : 1, hour);
            break;
        }
        case Token::Minute:
            ok = fixed(2, minute);
            break;
        case Token::Second:
            ok = fixed(2, second);
            break;
        case Token::DateSeparator:
        case Token::TimeSeparator:
            while (p < end && !date_pattern_detail::isDigit(*p))
                ++p;
            break;
        case Token::Literal:
            ok = end - p >= t.utf8.size() && std::equal(t.utf8.begin(), t.utf8.end(), p);
            p += ok ? t.utf8.size() : 0;
            break;
        }
        if (!ok)
            return std::nullopt;
    }
    if (p != end)
        return std::nullopt;
    return Fields{year, month, day, hour, minute, second};
}

// For a pattern used once; a pattern used for many stamps is compiled once.
QString FormatDateTime(const QString& pattern, const QDateTime& when, const UserLocale& locale);

// The compiled pattern of a text that may change while the program runs
// (the date format setting): compiled again only when the text differs
// from the last one asked for.
class KeptDatePattern {
public:
    enum class Kind {
        AsWritten,  // the text is the pattern
        ForStamps,  // the text is a date format: DatePattern::ForStamps
    };
    explicit KeptDatePattern(Kind kind = Kind::AsWritten) : m_kind(kind) {}

    const DatePattern& of(const QString& text)
    {
        if (!m_compiled || text != m_text) {
            m_pattern = m_kind == Kind::ForStamps ? DatePattern::ForStamps(text) : DatePattern(text);
            m_text = text;
            m_compiled = true;
        }
        return m_pattern;
    }

private:
    Kind m_kind;
    bool m_compiled = false;
    QString m_text;
    DatePattern m_pattern;
};

}  // namespace co2

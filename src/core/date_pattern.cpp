/*
 * Turns a date-time pattern into a list of tokens once, then writes dates from that list. The
 * constructor scans the text from left to right and settles what each letter group means, so
 * format() only walks the tokens and never looks at the pattern again. dateOrder() here and the
 * inline parse() in the header read the same list, so a change to how a token is cut or written
 * must keep the reading side in step.
 */
#include "core/date_pattern.h"

#include "core/user_locale.h"

namespace co2 {

namespace {

// `token` (lower-case letters) at `at`, in either case. Compared character
// by character as the toolkit's case-insensitive compare does (by case
// folding, so U+017F, the long s, is an "s"), without a copy of the text.
bool startsWithToken(QStringView pattern, qsizetype at, QLatin1StringView token)
{
    // Comes first because the loop below indexes the pattern up to the token's full length.
    if (pattern.size() - at < token.size())
        return false;
    for (qsizetype i = 0; i < token.size(); ++i) {
        const char16_t c = pattern[at + i].unicode();
        const char16_t folded = c < 0x80 ? (c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c) : QChar::toCaseFolded(c);
        if (folded != token[i].unicode())
            return false;
    }
    return true;
}

// `value` with at least `width` digits, zeros in front.
void appendNumber(QString& out, int value, int width)
{
    if (value < 0) {  // no year of a clock; written as it always was
        out += QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
        return;
    }
    // Written backwards into a buffer, then added at once.
    QChar digits[16];
    // Sixteen places hold any int, and start moves down from the end. The do-while gives 0 one
    // digit, so midnight under "h" is "0". With value 7 and width 2, '7' lands in place 15, the
    // padding puts '0' in place 14, and two characters are appended.
    int start = 16;
    do {
        digits[--start] = QLatin1Char(static_cast<char>('0' + value % 10));
        value /= 10;
    } while (value > 0);
    while (16 - start < width && start > 0)
        digits[--start] = QLatin1Char('0');
    for (int i = 16 - start; i < width; ++i)  // a width no buffer holds
        out += QLatin1Char('0');
    out.append(digits + start, 16 - start);
}

}  // namespace

DatePattern::DatePattern(const QString& pattern)
{
    // Separators and plain characters leave this flag alone. In "hh:mm" the colon keeps it true
    // and "mm" is minutes; in "hh:ss mm" the seconds clear it and "mm" is the month.
    bool afterHour = false;  // "mm" right after an hour token means minutes
    for (qsizetype i = 0; i < pattern.size();) {
        Token::Kind kind = Token::Literal;
        qsizetype used = 2;
        // Longer tokens are tried before their own beginnings: with "yy" first, "yyyy" would
        // become two two-digit years, and "h" before "hh" would split a two-digit hour.
        if (startsWithToken(pattern, i, QLatin1StringView("yyyy"))) {
            kind = Token::Year4;
            used = 4;
            afterHour = false;
        } else if (startsWithToken(pattern, i, QLatin1StringView("yy"))) {
            kind = Token::Year2;
            afterHour = false;
        } else if (startsWithToken(pattern, i, QLatin1StringView("mm"))) {
            kind = afterHour ? Token::Minute : Token::Month;
            afterHour = false;
        } else if (startsWithToken(pattern, i, QLatin1StringView("dd"))) {
            kind = Token::Day;
            afterHour = false;
        } else if (startsWithToken(pattern, i, QLatin1StringView("hh"))) {
            kind = Token::Hour2;
            afterHour = true;
        } else if (startsWithToken(pattern, i, QLatin1StringView("h"))) {
            kind = Token::Hour1;
            used = 1;
            afterHour = true;
        } else if (startsWithToken(pattern, i, QLatin1StringView("ss"))) {
            kind = Token::Second;
            afterHour = false;
        } else {
            const QChar c = pattern.at(i);
            used = 1;
            if (c == QLatin1Char('/')) {
                kind = Token::DateSeparator;
            } else if (c == QLatin1Char(':')) {
                kind = Token::TimeSeparator;
            } else {
                // Plain characters in a row make one token.
                if (m_tokens.empty() || m_tokens.back().kind != Token::Literal)
                    m_tokens.push_back({});
                m_tokens.back().text += c;
                ++i;
                // Skips the push below, which would add an empty token after a character already
                // stored.
                continue;
            }
        }
        m_tokens.push_back({kind, {}, {}});
        i += used;
    }
    // Waits until the scan is over, when no literal's text can still grow; parse() compares these
    // bytes with the text it reads.
    for (Token& t : m_tokens) {
        if (t.kind == Token::Literal)
            t.utf8 = t.text.toUtf8();
    }
}

DatePattern DatePattern::ForStamps(const QString& dateFormat)
{
    return DatePattern((dateFormat + QStringLiteral(" hh:mm:ss")).trimmed());
}

QString DatePattern::format(const QDateTime& when, const UserLocale& locale) const
{
    const QDate date = when.date();
    const QTime time = when.time();
    // Filled at the first separator of each kind, so one call asks the locale at most once for
    // each, and not at all when the pattern has none.
    std::optional<QString> dateSeparator;
    std::optional<QString> timeSeparator;
    QString out;
    out.reserve(m_tokens.size() * 3 + 8);
    for (const Token& t : m_tokens) {
        switch (t.kind) {
        case Token::Year4:
            appendNumber(out, date.year(), 4);
            break;
        case Token::Year2:
            // The century is lost here: 1999 is written as 99, which parse() reads back as 2099.
            appendNumber(out, date.year() % 100, 2);
            break;
        case Token::Month:
            appendNumber(out, date.month(), 2);
            break;
        case Token::Day:
            appendNumber(out, date.day(), 2);
            break;
        case Token::Hour2:
            appendNumber(out, time.hour(), 2);
            break;
        case Token::Hour1:
            appendNumber(out, time.hour(), 1);
            break;
        case Token::Minute:
            appendNumber(out, time.minute(), 2);
            break;
        case Token::Second:
            appendNumber(out, time.second(), 2);
            break;
        case Token::DateSeparator:
            if (!dateSeparator)
                dateSeparator = locale.dateSeparator();
            out += *dateSeparator;
            break;
        case Token::TimeSeparator:
            if (!timeSeparator)
                timeSeparator = locale.timeSeparator();
            out += *timeSeparator;
            break;
        case Token::Literal:
            out += t.text;
            break;
        }
    }
    return out;
}

QByteArray DatePattern::dateOrder() const
{
    QByteArray order;
    for (const Token& t : m_tokens) {
        // Minutes are a kind of their own, so "dd/mm/yyyy hh:mm" gives "dmy" with no second m.
        if (t.kind == Token::Year4 || t.kind == Token::Year2)
            order += 'y';
        else if (t.kind == Token::Month)
            order += 'm';
        else if (t.kind == Token::Day)
            order += 'd';
    }
    return order;
}

QString FormatDateTime(const QString& pattern, const QDateTime& when, const UserLocale& locale)
{
    return DatePattern(pattern).format(when, locale);
}

}  // namespace co2

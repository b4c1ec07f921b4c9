/*
 * Answers questions about the user's language, separators and number notation. The system variant
 * finds a QLocale from the environment at each call and keeps nothing; the fixed variant answers
 * from its stored values. Both read numbers through one strict parser.
 */
#include "core/user_locale.h"

#include <QLocale>
#include <cmath>
#include <cstdlib>

namespace co2 {

namespace {

QLocale localeFor(const char* category)
{
    for (const char* name : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as unset, and the search goes on to the next
        // name.
        if (value && *value) {
            const QString text = QString::fromLocal8Bit(value);
            if (text == QLatin1String("C") || text == QLatin1String("POSIX") || text.startsWith(QLatin1String("C.")))
                return QLocale::c();
            return QLocale(text);
        }
    }
    return QLocale::system();
}

std::optional<double> parseDecimal(const QLocale& base, const QString& text)
{
    QLocale locale = base;
    // Without this "1,234" would pass as 1234 in an English locale; now it is no number.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    // "inf" and "nan" can parse successfully, so finiteness is tested as well.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

QString SeparatorOfPattern(const QString& pattern, const QString& fallback)
{
    for (const QChar ch : pattern) {
        // "dd. MM. yyyy" gives "."; a pattern of letters, quotes and blanks alone gives the
        // fallback.
        if (!ch.isLetter() && ch != QLatin1Char('\'') && !ch.isSpace())
            return QString(ch);
    }
    return fallback;
}

bool SystemUserLocale::isJapanese() const
{
    return localeFor("LC_MESSAGES").language() == QLocale::Japanese;
}

QString SystemUserLocale::dateSeparator() const
{
    return SeparatorOfPattern(localeFor("LC_TIME").dateFormat(QLocale::ShortFormat), QStringLiteral("/"));
}

QString SystemUserLocale::timeSeparator() const
{
    return SeparatorOfPattern(localeFor("LC_TIME").timeFormat(QLocale::ShortFormat), QStringLiteral(":"));
}

QString SystemUserLocale::shortDatePattern() const
{
    QString pattern = localeFor("LC_TIME").dateFormat(QLocale::ShortFormat);
    const QString separator = SeparatorOfPattern(pattern, QStringLiteral("/"));
    // Every occurrence is replaced, so "dd.MM.yyyy" becomes "dd/MM/yyyy".
    pattern.replace(separator, QStringLiteral("/"));
    return pattern;
}

std::optional<double> SystemUserLocale::toDouble(const QString& text) const
{
    return parseDecimal(localeFor("LC_NUMERIC"), text);
}

std::optional<double> FixedUserLocale::toDouble(const QString& text) const
{
    // German stands for comma notation; any other decimal point is read as ".".
    const QLocale locale = m_values.decimalPoint == QLatin1Char(',') ? QLocale(QLocale::German, QLocale::Germany)
                                                                     : QLocale::c();
    return parseDecimal(locale, text);
}

}  // namespace co2

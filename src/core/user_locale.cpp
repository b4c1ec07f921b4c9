/*
 * Answers questions about language, date and time patterns and decimal numbers from the locale
 * variables of the environment. Each query looks up the variable that applies to its category and
 * rebuilds the cached locale and what derives from it only when that name has changed. The caches
 * are shared between threads under m_mutex, which the public methods take before they call
 * category. A second, fixed variant takes its decimal sign from given values instead.
 */
#include "core/user_locale.h"

#include <QLocale>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace co2 {

namespace {

// The value of the first of LC_ALL, `category` and LANG that is set and not
// empty; null when none is. One pass over the environment for the three,
// each found as getenv finds it (its first entry): this runs at every time
// stamp, and three getenv calls scan the environment three times.
const char* localeVariable(const char* category)
{
    const std::size_t categoryLength = std::strlen(category);
    const char* values[3] = {nullptr, nullptr, nullptr};
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* e = *entry;
        if (e[0] != 'L')
            continue;
        // The slots stand in order of precedence, and a filled slot is not overwritten, so the
        // first of duplicate entries counts.
        if (!values[0] && std::strncmp(e, "LC_ALL=", 7) == 0)
            values[0] = e + 7;
        else if (!values[1] && std::strncmp(e, category, categoryLength) == 0 && e[categoryLength] == '=')
            values[1] = e + categoryLength + 1;
        else if (!values[2] && std::strncmp(e, "LANG=", 5) == 0)
            values[2] = e + 5;
    }
    // A variable set to nothing is passed over: with LC_ALL empty and LANG=ja_JP.UTF-8, the result
    // is ja_JP.UTF-8.
    for (const char* value : values) {
        if (value && *value)
            return value;
    }
    return nullptr;
}

QLocale localeNamed(const char* value)
{
    if (!value)
        return QLocale::system();
    const QString text = QString::fromLocal8Bit(value);
    // Names like "C.UTF-8" mean the C locale too, whatever their encoding.
    if (text == QLatin1String("C") || text == QLatin1String("POSIX") || text.startsWith(QLatin1String("C.")))
        return QLocale::c();
    return QLocale(text);
}

std::optional<double> parseDecimal(const QLocale& base, const QString& text)
{
    QLocale locale = base;
    // Without this, German rules would read "1.234" as 1234; now it is refused.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    // QLocale accepts "inf" and "nan" as numbers, so they are turned away here.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

// Takes the first character that is no letter, quote or blank: "dd.MM.yyyy" gives ".". A pattern
// without one gives the fallback.
QString SeparatorOfPattern(const QString& pattern, const QString& fallback)
{
    for (const QChar ch : pattern) {
        if (!ch.isLetter() && ch != QLatin1Char('\'') && !ch.isSpace())
            return QString(ch);
    }
    return fallback;
}

// Call with m_mutex held, and copy what is needed from the returned reference before letting go: a
// later call may refill the entry.
template <typename Fill>
const SystemUserLocale::Category& SystemUserLocale::category(Category& cached, const char* variable, Fill fill) const
{
    const char* value = localeVariable(variable);
    const QByteArrayView name = value ? QByteArrayView(value) : QByteArrayView();
    // With no variable set the name is empty, just like that of an unused entry; `made` tells the
    // two apart, so the first call still fills it.
    if (!cached.made || cached.name != name) {
        cached.made = true;
        cached.name = name.toByteArray();
        cached.locale = localeNamed(value);
        fill(cached);
    }
    return cached;
}

bool SystemUserLocale::isJapanese() const
{
    const std::lock_guard lock(m_mutex);
    return category(m_messages, "LC_MESSAGES",
                    [](Category& c) { c.japanese = c.locale.language() == QLocale::Japanese; })
        .japanese;
}

QString SystemUserLocale::dateSeparator() const
{
    const std::lock_guard lock(m_mutex);
    return timeCategory().dateSeparator;
}

QString SystemUserLocale::timeSeparator() const
{
    const std::lock_guard lock(m_mutex);
    return timeCategory().timeSeparator;
}

QString SystemUserLocale::shortDatePattern() const
{
    const std::lock_guard lock(m_mutex);
    return timeCategory().shortDatePattern;
}

const SystemUserLocale::Category& SystemUserLocale::timeCategory() const
{
    return category(m_time, "LC_TIME", [](Category& c) {
        const QString shortDate = c.locale.dateFormat(QLocale::ShortFormat);
        c.dateSeparator = SeparatorOfPattern(shortDate, QStringLiteral("/"));
        c.timeSeparator = SeparatorOfPattern(c.locale.timeFormat(QLocale::ShortFormat), QStringLiteral(":"));
        c.shortDatePattern = shortDate;
        // Puts "/" in place of the locale's own separator: "dd.MM.yyyy" becomes "dd/MM/yyyy".
        c.shortDatePattern.replace(c.dateSeparator, QStringLiteral("/"));
    });
}

std::optional<double> SystemUserLocale::toDouble(const QString& text) const
{
    QLocale locale;
    {
        const std::lock_guard lock(m_mutex);
        // Copied out under the lock, so that the parsing itself runs without it.
        locale = category(m_numeric, "LC_NUMERIC", [](Category&) {}).locale;
    }
    return parseDecimal(locale, text);
}

std::optional<double> FixedUserLocale::toDouble(const QString& text) const
{
    // German stands for any locale with a decimal comma: "1,5" gives 1.5. Any other decimal sign
    // falls back to the C locale and its point.
    const QLocale locale = m_values.decimalPoint == QLatin1Char(',') ? QLocale(QLocale::German, QLocale::Germany)
                                                                     : QLocale::c();
    return parseDecimal(locale, text);
}

}  // namespace co2

#include "core/user_locale.h"

#include <QLocale>
#include <cmath>
#include <cstdlib>

namespace co2 {

namespace {

// The value of the first of LC_ALL, `category` and LANG that is set and not
// empty; null when none is.
const char* localeVariable(const char* category)
{
    for (const char* name : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(name);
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
    if (text == QLatin1String("C") || text == QLatin1String("POSIX") || text.startsWith(QLatin1String("C.")))
        return QLocale::c();
    return QLocale(text);
}

std::optional<double> parseDecimal(const QLocale& base, const QString& text)
{
    QLocale locale = base;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

QString SeparatorOfPattern(const QString& pattern, const QString& fallback)
{
    for (const QChar ch : pattern) {
        if (!ch.isLetter() && ch != QLatin1Char('\'') && !ch.isSpace())
            return QString(ch);
    }
    return fallback;
}

template <typename Fill>
const SystemUserLocale::Category& SystemUserLocale::category(Category& cached, const char* variable, Fill fill) const
{
    const char* value = localeVariable(variable);
    const QByteArrayView name = value ? QByteArrayView(value) : QByteArrayView();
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
        c.shortDatePattern.replace(c.dateSeparator, QStringLiteral("/"));
    });
}

std::optional<double> SystemUserLocale::toDouble(const QString& text) const
{
    QLocale locale;
    {
        const std::lock_guard lock(m_mutex);
        locale = category(m_numeric, "LC_NUMERIC", [](Category&) {}).locale;
    }
    return parseDecimal(locale, text);
}

std::optional<double> FixedUserLocale::toDouble(const QString& text) const
{
    const QLocale locale = m_values.decimalPoint == QLatin1Char(',') ? QLocale(QLocale::German, QLocale::Germany)
                                                                     : QLocale::c();
    return parseDecimal(locale, text);
}

}  // namespace co2

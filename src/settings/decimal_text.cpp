/*
 * Reads number text with a decimal point first and falls back to the user's locale, and rewrites
 * for the settings file what only the user's locale can read. Both functions share one strict
 * reader, so they agree on which text needs no rewriting.
 */
#include "settings/decimal_text.h"

#include <QLocale>
#include <cmath>

#include "core/user_locale.h"

namespace co2 {

namespace {

std::optional<double> readWithPoint(const QString& text)
{
    QLocale c = QLocale::c();
    // The C locale would otherwise take commas as group separators and read "1,500" as 1500
    // instead of leaving it to the user's locale.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> ReadDecimal(const QString& text, const UserLocale& locale)
{
    if (const std::optional<double> value = readWithPoint(text))
        return value;
    return locale.toDouble(text);
}

QString DecimalPointText(const QString& text, const UserLocale& locale)
{
    if (readWithPoint(text))
        return text;
    const std::optional<double> value = locale.toDouble(text);
    if (!value)
        return text;
    // A decimal comma becomes a point, keeping the digits as typed ("1,50"
    // stays "1.50"); other notations are written anew.
    QString pointed = text;
    pointed.replace(QLatin1Char(','), QLatin1Char('.'));
    // An unreadable replacement gives nullopt, which equals no value: "١٫٥" has no comma to
    // replace, stays unreadable here and is written as "1.5" below.
    if (readWithPoint(pointed) == value)
        return pointed;
    return QString::number(*value, 'g', QLocale::FloatingPointShortest);
}

}  // namespace co2

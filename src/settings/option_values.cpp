#include "settings/option_values.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/user_locale.h"
#include "settings/decimal_text.h"
#include "settings/profile_file.h"

namespace co2 {

namespace {

QString withoutBlanks(QString text)
{
    text.remove(QLatin1Char(' '));
    text.remove(QLatin1Char('\t'));
    return text;
}

std::int32_t nonNegative(std::int32_t v)
{
    // The absolute value of the most negative integer does not exist.
    if (v == std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::max();
    return std::abs(v);
}

// The value of a field as a single-precision number, read as the settings
// file reads it (a decimal point in every locale, or the user's own
// separator), so the dialog and the file agree. A number beyond float's
// range becomes an infinity of its sign, so it meets the bounds below; not a
// number counts as no number, so it never reaches the readings.
std::optional<float> asFloat(const QString& text, const UserLocale& locale)
{
    const std::optional<double> value = ReadDecimal(withoutBlanks(text), locale);
    if (!value || std::isnan(*value))
        return std::nullopt;
    if (std::abs(*value) > std::numeric_limits<float>::max())
        return *value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(*value);
}

// Single-precision values compared with double bounds: an entry of exactly
// the bound is therefore replaced by the bound's text too (1.10 shows as 1.1).
CorrectionField limited(const QString& text, const UserLocale& locale, float fallback, const char* fallbackText,
                        double low, const char* lowText, double high, const char* highText)
{
    CorrectionField field;
    const std::optional<float> value = asFloat(text, locale);
    if (!value) {
        field.value = fallback;
        field.newText = QString::fromLatin1(fallbackText);
        return field;
    }
    field.value = *value;
    if (double(field.value) > high) {
        field.value = float(high);
        field.newText = QString::fromLatin1(highText);
    } else if (double(field.value) < low) {
        field.value = float(low);
        field.newText = QString::fromLatin1(lowText);
    }
    return field;
}

}  // namespace

WarningLevels OrderedWarningLevels(const QString& level1Text, const QString& level2Text)
{
    return OrderedLevels(nonNegative(ProfileInteger(withoutBlanks(level1Text)).value_or(1000)),
                         nonNegative(ProfileInteger(withoutBlanks(level2Text)).value_or(1500)));
}

std::uint8_t UsbNumberInEffect(const QString& text)
{
    return static_cast<std::uint8_t>(ProfileInteger(withoutBlanks(text)).value_or(1) & 0xFF);
}

int UsbNumberOrOne(const QString& text)
{
    return ProfileInteger(text).value_or(1);
}

QString NotAnIntegerMessage(const QString& text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

CorrectionField LimitCorrectionA(const QString& text, const UserLocale& locale)
{
    return limited(text, locale, 1.0f, "1.0", 0.9, "0.9", 1.1, "1.1");
}

CorrectionField LimitCorrectionB(const QString& text, const UserLocale& locale)
{
    return limited(text, locale, 0.0f, "0.0", -150.0, "-150.0", 150.0, "150.0");
}

}  // namespace co2

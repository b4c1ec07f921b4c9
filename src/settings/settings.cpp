#include "settings/settings.h"

#include "core/user_locale.h"
#include "settings/decimal_text.h"

namespace co2 {

namespace {

inline constexpr float TempAdjLimit = 10.0f;

bool isDateField(QChar letter)
{
    return letter == QLatin1Char('d') || letter == QLatin1Char('m') || letter == QLatin1Char('y');
}

}  // namespace

ReadingOptions ReadingOptionsFrom(const Settings& settings)
{
    ReadingOptions options;
    options.Celsius = settings.InEffect.Celsius;
    options.TempAdj = settings.InEffect.TempAdj;
    options.FivePpmStep = settings.Option.FivePpmStep;
    options.UsbInput = settings.InputPort.USBenable;
    options.Levels = settings.InEffect.Levels;
    options.Level0Color = settings.AlartColor.Level0;
    options.Level1Color = settings.AlartColor.Level1;
    options.Level2Color = settings.AlartColor.Level2;
    options.CorrectionA = settings.CorrectionA;
    options.CorrectionB = settings.CorrectionB;
    return options;
}

std::uint32_t RetrySecondsInEffect(std::uint32_t seconds)
{
    return seconds <= 6 ? DefaultRetrySeconds : seconds;
}

QString DefaultDateFormat(const UserLocale& locale)
{
    QString separator = locale.dateSeparator();
    if (separator.isEmpty())
        separator = QStringLiteral("/");

    QString s = locale.shortDatePattern().toLower();
    s.replace(QLatin1String("yyyy"), QLatin1String("yy"));
    s.remove(QLatin1Char(' '));
    s.replace(QLatin1Char('/'), separator);

    // The first letter of each field gives the order; fields are separated
    // by the date separator, or by a point where the pattern has none.
    QString order;
    for (int field = 0; field < 3; ++field) {
        if (!s.isEmpty())
            order += s.front();
        qsizetype at = s.indexOf(separator);
        qsizetype width = separator.size();
        if (at < 0) {
            at = s.indexOf(QLatin1Char('.'));
            width = 1;
        }
        if (at >= 0)
            s.remove(0, at + width);
    }

    // A pattern that does not name day, month and year once each (empty, or a
    // field that starts with another letter) gets year, month, day.
    if (order.size() != 3 || !isDateField(order[0]) || !isDateField(order[1]) || !isDateField(order[2])
        || order[0] == order[1] || order[1] == order[2] || order[0] == order[2])
        order = QStringLiteral("ymd");

    QString pattern;
    for (const QChar letter : order) {
        if (!pattern.isEmpty())
            pattern += separator;
        pattern += letter == QLatin1Char('y') ? QStringLiteral("yyyy") : QString(2, letter);
    }
    return pattern;
}

void SetTempAdj(Settings& settings, float value)
{
    settings.InEffect.TempAdj = value;
    // QString::asprintf ignores the locale: a decimal point everywhere, so
    // that the file reads back the same wherever it goes.
    settings.Option.TempAdj = QString::asprintf("%4.2f", static_cast<double>(value));
}

void ReadTempAdj(Settings& settings, const UserLocale& locale)
{
    const std::optional<double> read = ReadDecimal(settings.Option.TempAdj, locale);
    if (!read) {
        SetTempAdj(settings, 0.0f);
        return;
    }
    // Limited before narrowing: a huge number does not fit a float.
    if (*read > TempAdjLimit)
        SetTempAdj(settings, TempAdjLimit);
    else if (*read < -TempAdjLimit)
        SetTempAdj(settings, -TempAdjLimit);
    else
        settings.InEffect.TempAdj = static_cast<float>(*read);
}

}  // namespace co2

#include "settings/sensor_correction.h"

#include <cmath>
#include <limits>

#include "core/user_locale.h"
#include "settings/profile_file.h"
#include "settings/settings.h"

namespace co2 {

namespace {

const QString CorrectionSection = QStringLiteral("LinearCorrection");

}  // namespace

std::optional<CorrectionTexts> TakeCorrectionApart(const QString& stored)
{
    const qsizetype comma = stored.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    return CorrectionTexts{stored.left(comma).trimmed(), stored.mid(comma + 1).trimmed()};
}

void ApplyCorrectionTexts(Settings& settings, const CorrectionTexts& texts, const UserLocale& locale)
{
    settings.LinearCorrection.CorrectionAText = texts.a;
    settings.LinearCorrection.CorrectionBText = texts.b;
    // Narrowed only when a float can hold the number; else it is no number here.
    const auto asFloat = [&locale](const QString& text, float fallback) {
        const std::optional<double> value = locale.toDouble(text);
        return value && std::abs(*value) <= std::numeric_limits<float>::max()
                   ? static_cast<float>(*value)
                   : fallback;
    };
    settings.CorrectionA = asFloat(texts.a, 1.0f);
    settings.CorrectionB = asFloat(texts.b, 0.0f);
}

QString StoredCorrection(const Settings& settings)
{
    return settings.LinearCorrection.CorrectionAText.trimmed() + QLatin1Char(',')
           + settings.LinearCorrection.CorrectionBText.trimmed();
}

QString SensorKey(const QString& number)
{
    return QStringLiteral("Sensor") + number;
}

void LoadSensorCorrection(Settings& settings, const QString& settingsFile,
                          const UserLocale& locale, int n)
{
    settings.CorrectionA = 1.0f;
    settings.CorrectionB = 0.0f;
    const std::optional<ProfileFile> file = ProfileFile::read(settingsFile);
    if (!file)
        return;
    const QString stored = file->value(CorrectionSection, SensorKey(QString::number(n)), QString());
    if (const std::optional<CorrectionTexts> texts = TakeCorrectionApart(stored))
        ApplyCorrectionTexts(settings, *texts, locale);
}

bool SaveSensorCorrection(const Settings& settings, const QString& settingsFile, int n)
{
    std::optional<ProfileFile> file = ProfileFile::readOrNew(settingsFile);
    if (!file || !file->setValue(CorrectionSection, SensorKey(QString::number(n)), StoredCorrection(settings)))
        return false;
    return file->write(settingsFile);
}

}  // namespace co2

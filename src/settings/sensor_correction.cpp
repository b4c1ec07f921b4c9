/*
 * Carries a pair of correction numbers between one stored text, two text fields and the floats in
 * effect. Loading splits the text, fills the fields and converts them; saving starts from the
 * fields, so a fallback float never reaches the file. Saving rereads the file first, which keeps
 * its other lines.
 */
#include "settings/sensor_correction.h"

#include <cmath>
#include <limits>

#include "core/user_locale.h"
#include "settings/decimal_text.h"
#include "settings/profile_file.h"
#include "settings/settings.h"
#include "settings/settings_file.h"

namespace co2 {

namespace {

const QString CorrectionSection = QStringLiteral("LinearCorrection");

}  // namespace

std::optional<CorrectionTexts> TakeCorrectionApart(const QString& stored)
{
    const qsizetype comma = stored.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    // In "1.05,-20,5" the comma is at 4, giving "1.05" and "-20,5"; a lone "," gives two empty
    // texts, still a pair.
    return CorrectionTexts{stored.left(comma).trimmed(), stored.mid(comma + 1).trimmed()};
}

void ApplyCorrectionTexts(Settings& settings, const CorrectionTexts& texts, const UserLocale& locale)
{
    settings.LinearCorrection.CorrectionAText = texts.a;
    settings.LinearCorrection.CorrectionBText = texts.b;
    // Narrowed only when a float can hold the number; else it is no number here.
    const auto asFloat = [&locale](const QString& text, float fallback) {
        const std::optional<double> value = ReadDecimal(text, locale);
        // Compared as a double, because converting one beyond float's range is undefined; a NaN
        // fails the comparison too.
        return value && std::abs(*value) <= std::numeric_limits<float>::max() ? static_cast<float>(*value) : fallback;
    };
    settings.CorrectionA = asFloat(texts.a, 1.0f);
    settings.CorrectionB = asFloat(texts.b, 0.0f);
}

QString StoredCorrection(const Settings& settings, const UserLocale& locale)
{
    // With a decimal comma, "1,05" and "-20,5" become "1.05,-20.5", so the first comma separates
    // again.
    return DecimalPointText(settings.LinearCorrection.CorrectionAText.trimmed(), locale) + QLatin1Char(',')
           + DecimalPointText(settings.LinearCorrection.CorrectionBText.trimmed(), locale);
}

QString SensorKey(const QString& number)
{
    return QStringLiteral("Sensor") + number;
}

void LoadSensorCorrection(Settings& settings, const QString& settingsFile, const UserLocale& locale, int n)
{
    // Reset first, or a missing file or pair would leave another sensor's correction in effect;
    // the text fields then keep their contents.
    settings.CorrectionA = 1.0f;
    settings.CorrectionB = 0.0f;
    const std::optional<ProfileFile> file = ProfileFile::read(settingsFile, LegacyCodePageFor(locale));
    if (!file)
        return;
    const QString stored = file->value(CorrectionSection, SensorKey(QString::number(n)), QString());
    if (const std::optional<CorrectionTexts> texts = TakeCorrectionApart(stored))
        ApplyCorrectionTexts(settings, *texts, locale);
}

bool SaveSensorCorrection(const Settings& settings, const QString& settingsFile, const UserLocale& locale, int n)
{
    std::optional<ProfileFile> file = ProfileFile::readOrNew(settingsFile, LegacyCodePageFor(locale));
    const QString stored = StoredCorrection(settings, locale);
    // setValue changes only the copy in memory, so a refused text leaves the file on disk as it
    // was.
    if (!file || !file->setValue(CorrectionSection, SensorKey(QString::number(n)), stored))
        return false;
    return file->write(settingsFile);
}

bool SaveSensorCorrection(const Settings& settings, const QString& settingsFile, int n)
{
    return SaveSensorCorrection(settings, settingsFile, SystemUserLocale(), n);
}

}  // namespace co2

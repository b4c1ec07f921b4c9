#pragma once

#include <QString>
#include <optional>

namespace co2 {

struct Settings;
class UserLocale;

// The two correction texts as [LinearCorrection] Sensor<n> keeps them:
// "A text,B text", e.g. "1.05,-20".
struct CorrectionTexts {
    QString a;
    QString b;
};

// Splits a stored value at its first comma (so a decimal comma in B stays
// in B); nullopt when there is no comma. Both parts are trimmed.
std::optional<CorrectionTexts> TakeCorrectionApart(const QString& stored);

// Puts the texts into the two correction fields and converts them into the
// correction in effect (a decimal point, or the user's separator): 1.0 and
// 0.0 where a text is no number. No limits here; the dialog's OK applies them.
void ApplyCorrectionTexts(Settings& settings, const CorrectionTexts& texts, const UserLocale& locale);

// The value stored for the two correction fields: each trimmed, with a
// decimal point (a decimal comma would be taken for the one between A and
// B), joined by ",".
QString StoredCorrection(const Settings& settings, const UserLocale& locale);

// The key of a USB number's pair in [LinearCorrection].
QString SensorKey(const QString& number);

// The correction in effect becomes 1.0 and 0.0; then the pair stored for
// USB number n, when the file has one with a comma, goes into the fields
// and into effect. Errors of the file are ignored.
void LoadSensorCorrection(Settings& settings, const QString& settingsFile, const UserLocale& locale, int n);

// Stores the two field texts under USB number n. False when the file could
// not be read or written; the caller need not tell the user.
bool SaveSensorCorrection(const Settings& settings, const QString& settingsFile, const UserLocale& locale, int n);
// As above, in the locale of the environment.
bool SaveSensorCorrection(const Settings& settings, const QString& settingsFile, int n);

}  // namespace co2

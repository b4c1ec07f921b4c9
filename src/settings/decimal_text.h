#pragma once

#include <QString>
#include <optional>

namespace co2 {

class UserLocale;

// Numbers in the settings file travel between locales: a user switches LANG,
// a file is copied to another machine. So a decimal point is read in every
// locale, and the user's own decimal separator as well; neither can be
// mistaken for a group separator, as none are taken ("1.500" is 1.5 even
// where "." groups thousands).
std::optional<double> ReadDecimal(const QString& text, const UserLocale& locale);

// The text as the file keeps it: a number that only the user's notation
// reads ("1,5" in German, "١٫٥" in Egyptian Arabic) with a decimal point and
// ASCII digits, so that it reads back the same in any locale; every other
// text as it stands.
QString DecimalPointText(const QString& text, const UserLocale& locale);

}  // namespace co2

#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "core/alarm_band.h"

namespace co2 {

class UserLocale;

// The conversions the option dialog's OK applies to what was typed. Any text
// is taken: letters, blanks, huge or negative numbers end in the stated
// fallback, never in an error.

// Warning levels: each text without blanks as a decimal integer (1000 and
// 1500 when it is none), made non-negative, the two put in order.
WarningLevels OrderedWarningLevels(const QString& level1Text, const QString& level2Text);

// The USB number in effect: the text without blanks as a decimal integer,
// 1 when it is none, kept to its low 8 bits (300 is 44).
std::uint8_t UsbNumberInEffect(const QString& text);

// The number the correction pair is stored under: the text as a decimal
// integer, 1 when it is none.
int UsbNumberOrOne(const QString& text);

// The message for a port field that names no port.
QString NotAnIntegerMessage(const QString& text);

// One correction field after OK: the value in effect, and the text the field
// is to show when it changes (a bound, or the fallback of a text that is no
// number).
struct CorrectionField {
    float value = 0.0f;
    std::optional<QString> newText;
};
// Factor A: 1.0 ("1.0") when no number, kept within 0.9 to 1.1.
CorrectionField LimitCorrectionA(const QString& text, const UserLocale& locale);
// Offset B: 0.0 ("0.0") when no number, kept within -150.0 to 150.0.
CorrectionField LimitCorrectionB(const QString& text, const UserLocale& locale);

}  // namespace co2

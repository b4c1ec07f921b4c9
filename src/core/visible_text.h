#pragma once

#include <QString>

namespace co2 {

// True for a control character (C0, DEL and C1): none belongs in a topic, a
// desktop entry's string or a journal line.
bool IsControlCharacter(char32_t c);

// The text as a message or a journal line can show it: a tab as \t, every
// other control character as \xHH.
QString VisibleText(const QString& text);

}  // namespace co2

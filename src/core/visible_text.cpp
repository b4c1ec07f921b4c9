/*
 * Walks the text by whole code points, so surrogate pairs stay together, and swaps control
 * characters for printable escapes.
 */
#include "core/visible_text.h"

#include <QList>

namespace co2 {

bool IsControlCharacter(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

QString VisibleText(const QString& text)
{
    QString out;
    for (const char32_t c : text.toUcs4()) {
        // Tested first: a tab is below 0x20 too and would otherwise come out as \x09.
        if (c == U'\t')
            out += QStringLiteral("\\t");
        else if (IsControlCharacter(c))
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

}  // namespace co2

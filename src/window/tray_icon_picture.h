#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QString>
#include <optional>

namespace co2 {

// The grey of an icon without a reading.
inline const QColor TrayIconWaitingColor{160, 160, 160};

// What the panel icon shows: the CO2 value's digits, shortened to thousands
// with one decimal ("1.2k", rounded down so it never reads higher than the
// air) where four digits would not be legible, "–" without a reading.
QString TrayIconText(std::optional<int> ppm, int size);

// The largest bold face in which the text fits a square of `size` pixels,
// less a pixel each side.
QFont TrayIconFont(const QString& text, int size);

// The icon at one size: the text on the lamp colour, dark or light digits,
// whichever stands out on it; grey without a reading. `size` is the icon's
// on the screen, which decides the text; it is drawn in the screen's own
// pixels, `size` × `devicePixelRatio` of them, so that at 200 % the digits
// are as sharp as the screen can show them.
QImage TrayIconPicture(std::optional<int> ppm, const QColor& lamp, int size, double devicePixelRatio = 1.0);

// Every size and pixel ratio a panel asks for, each drawn when it is first
// asked for.
QIcon TrayIconFor(std::optional<int> ppm, const QColor& lamp);

}  // namespace co2

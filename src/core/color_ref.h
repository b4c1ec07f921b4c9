#pragma once

#include <cstdint>

namespace co2 {

// The settings file and the reading keep colours as 0x00BBGGRR, red in the
// low byte. These turn them into Qt's 0xAARRGGBB (QRgb, for QColor::fromRgb)
// and back, so that the byte order is decided here only.

// Opaque.
constexpr std::uint32_t RgbFromColorRef(std::uint32_t colorRef)
{
    return 0xFF000000u | ((colorRef & 0xFFu) << 16) | (colorRef & 0xFF00u) | ((colorRef >> 16) & 0xFFu);
}

// The alpha is dropped.
constexpr std::uint32_t ColorRefFromRgb(std::uint32_t rgb)
{
    return ((rgb >> 16) & 0xFFu) | (rgb & 0xFF00u) | ((rgb & 0xFFu) << 16);
}

}  // namespace co2

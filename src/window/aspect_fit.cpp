/*
 * Derives one side of the window from the side that changed, then shrinks both until they fit the
 * largest size allowed. A size equal to the fitted one is returned as it came.
 */
#include "window/aspect_fit.h"

#include <algorithm>
#include <cstdint>

#include "window/display_renderer.h"

namespace co2 {

namespace {

constexpr std::int64_t W = DisplayRenderer::DesignWidth;
constexpr std::int64_t H = DisplayRenderer::DesignHeight;

// Truncated toward zero, as the proportion rule asks; the values here are
// never negative, so plain division does.
std::int64_t heightFor(std::int64_t width)
{
    return width * H / W;
}
std::int64_t widthFor(std::int64_t height)
{
    return height * W / H;
}

}  // namespace

QSize FitAspectSize(QSize client, QSize fitted, QSize largest)
{
    std::int64_t width = std::max(client.width(), 1);
    std::int64_t height = std::max(client.height(), 1);
    if (client.width() != fitted.width())
        height = heightFor(width);
    else if (client.height() != fitted.height())
        width = widthFor(height);
    else
        return client;
    const std::int64_t maxWidth = std::max(largest.width(), 1);
    const std::int64_t maxHeight = std::max(largest.height(), 1);
    // Width 1000 gives height 408; if the largest is 1000 x 300, height becomes 300 and width 734.
    // The width check that follows can only lower the height, so this limit still holds after it.
    if (height > maxHeight) {
        height = maxHeight;
        width = widthFor(height);
    }
    if (width > maxWidth) {
        width = maxWidth;
        height = heightFor(width);
    }
    // Truncation can reach 0, as a width of 2 does for the height.
    return QSize(int(std::max<std::int64_t>(width, 1)), int(std::max<std::int64_t>(height, 1)));
}

}  // namespace co2

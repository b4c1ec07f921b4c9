/*
 * Gives a window its first size and place on the primary screen, and keeps its minimum size in
 * step with the frame around it.
 */
#include "window/main_window_design.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "window/display_renderer.h"

namespace co2 {

namespace {

constexpr int SmallestOuterWidth = 100;
constexpr int SmallestOuterHeight = 75;

}  // namespace

void PlaceAtDesignSize(QWidget& window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double scale = screen ? screen->logicalDotsPerInchX() / 96.0 : 1.0;
    // The horizontal DPI scales both sides, keeping the proportion: 120 DPI gives 1.25.
    window.resize(qRound(DisplayRenderer::DesignWidth * scale), qRound(DisplayRenderer::DesignHeight * scale));
    KeepSmallestOuterSize(window);
    if (screen) {
        const QRect area = screen->availableGeometry();
        window.move(area.x() + (area.width() - window.width()) / 2, area.y() + (area.height() - window.height()) / 2);
    }
}

void KeepSmallestOuterSize(QWidget& window)
{
    const QSize extra = window.frameGeometry().size() - window.geometry().size();
    // The limit is on the outer size: a frame adding 10 by 35 leaves a client minimum of 90 by 40.
    const QSize smallest(std::max(1, SmallestOuterWidth - extra.width()),
                         std::max(1, SmallestOuterHeight - extra.height()));
    if (window.minimumSize() != smallest)
        window.setMinimumSize(smallest);
}

}  // namespace co2

/*
 * Keeps windows and message boxes on screen by integer arithmetic on rectangles. A rectangle is
 * first matched to one monitor by its whole geometry, then clamped or cut to that monitor's work
 * area. The size and place functions share this landing rule; WidgetPlacement cuts the size first
 * and fits the place afterwards. Apart from the functions that ask a widget or the screens,
 * everything works on the values passed in, and no function here moves a window.
 */
#include "window/work_area.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <limits>

namespace co2 {

namespace {

// One past QRect::right(): x 0 and width 1920 give 1920, not 1919. Mixing the two shifts a clamp
// by a pixel.
int rightOf(const QRect& r)
{
    return r.x() + r.width();
}
int bottomOf(const QRect& r)
{
    return r.y() + r.height();
}

// 64-bit because a rectangle far off screen squares to more than 32 bits.
std::int64_t overlapArea(const QRect& a, const QRect& b)
{
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : std::int64_t(both.width()) * both.height();
}

// Distance between two rectangles along one axis; 0 when they overlap on it.
std::int64_t gap(int aStart, int aEnd, int bStart, int bEnd)
{
    // Ends are exclusive, so touching spans are 0 apart; 100..200 and 250..400 are 50 apart.
    if (aEnd <= bStart)
        return std::int64_t(bStart) - aEnd;
    if (bEnd <= aStart)
        return std::int64_t(aStart) - bEnd;
    return 0;
}

std::int64_t squaredDistance(const QRect& a, const QRect& b)
{
    const std::int64_t dx = gap(a.x(), rightOf(a), b.x(), rightOf(b));
    const std::int64_t dy = gap(a.y(), bottomOf(a), b.y(), bottomOf(b));
    return dx * dx + dy * dy;
}

// Saved positions come from a file a user can edit; a rectangle built at an
// absurd position would overflow Qt's int corners. Far enough out to lie off
// every monitor in the same direction, near enough to leave room for a size.
int saneCoordinate(int v)
{
    // Test for UnsavedPosition before clamping: it would come out as 268435456 and pass for a
    // saved place.
    constexpr int limit = 1 << 28;
    return v < -limit ? -limit : (v > limit ? limit : v);
}

QRect frameOf(const QWidget* window)
{
    // A child widget is judged by its top-level window. Null gives an empty rectangle at 0,0,
    // which overlaps nothing, so the monitor nearest the origin is chosen.
    return window ? window->window()->frameGeometry() : QRect();
}

}  // namespace

std::vector<Monitor> ScreenMonitorLayout::monitors() const
{
    std::vector<Monitor> result;
    for (const QScreen* screen : QGuiApplication::screens())
        result.push_back({screen->geometry(), screen->availableGeometry()});
    return result;
}

const MonitorLayout& SystemMonitorLayout()
{
    // Holds no screen list, so the shared object cannot go stale.
    static const ScreenMonitorLayout layout;
    return layout;
}

QRect NearestWorkArea(const QRect& window, const std::vector<Monitor>& monitors)
{
    const Monitor* best = nullptr;
    std::int64_t bestOverlap = 0;
    for (const Monitor& m : monitors) {
        const std::int64_t area = overlapArea(window, m.geometry);
        // Starting from 0 with a strict comparison leaves best null when nothing overlaps, which
        // leads to the distance search.
        if (area > bestOverlap) {
            bestOverlap = area;
            best = &m;
        }
    }
    if (!best) {
        std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
        for (const Monitor& m : monitors) {
            // A window at x 2000 beside a monitor ending at 1920, level with it, scores 80 * 80 =
            // 6400.
            const std::int64_t d = squaredDistance(window, m.geometry);
            if (d < bestDistance) {
                bestDistance = d;
                best = &m;
            }
        }
    }
    return best ? best->workArea : window;
}

WindowPlace PlaceOverOwner(const QRect& ownerFrame, const QSize& box, const QRect& workArea)
{
    // C++ division truncates toward zero, as the placement rule asks.
    WindowPlace p{ownerFrame.y() + (ownerFrame.height() - box.height()) / 2,
                  ownerFrame.x() + (ownerFrame.width() - box.width()) / 2};
    if (p.top < workArea.y())
        p.top = workArea.y();
    // With a box 700 high in a work area 600 high at y 0, this turns top 0 into -100.
    if (p.top > bottomOf(workArea) - box.height())
        p.top = bottomOf(workArea) - box.height();
    if (p.left < workArea.x())
        p.left = workArea.x();
    if (p.left > rightOf(workArea) - box.width())
        p.left = rightOf(workArea) - box.width();
    return p;
}

WindowPlace FitPlaceToWorkArea(const QRect& currentFrame, WindowPlace wanted, const std::vector<Monitor>& monitors)
{
    const QSize size = currentFrame.size();
    WindowPlace p = wanted;
    QRect w;
    // One unsaved coordinate discards the other too. An 800x600 window in a 1920x1040 area at 0,0
    // gets top 220, left 560.
    if (wanted.top == UnsavedPosition || wanted.left == UnsavedPosition) {
        w = NearestWorkArea(currentFrame, monitors);
        p.top = (w.height() - size.height()) / 2 + w.y();
        p.left = (w.width() - size.width()) / 2 + w.x();
    } else {
        // The clamped point only selects the monitor; p keeps the wanted values for the edge
        // checks.
        const QPoint at(saneCoordinate(wanted.left), saneCoordinate(wanted.top));
        w = NearestWorkArea(QRect(at, size), monitors);
    }
    if (p.left < w.x())
        p.left = w.x();
    if (p.top > bottomOf(w) - size.height())
        p.top = bottomOf(w) - size.height();
    if (p.left > rightOf(w) - size.width())
        p.left = rightOf(w) - size.width();
    if (p.top < w.y())
        p.top = w.y();
    return p;
}

QSize SizeWithinWorkAreas(int width, int height, const std::vector<Monitor>& monitors)
{
    // Width and height grow separately: 1920x1040 and 1080x1880 allow 1920x1880. The 1x1 start
    // keeps clamp's bounds ordered without monitors.
    QSize largest(1, 1);
    for (const Monitor& m : monitors)
        largest = largest.expandedTo(m.workArea.size());
    return {std::clamp(width, 1, largest.width()), std::clamp(height, 1, largest.height())};
}

QSize SizeOnLandingWorkArea(const QRect& currentFrame, WindowPlace wanted, const std::vector<Monitor>& monitors)
{
    const bool unsaved = wanted.top == UnsavedPosition || wanted.left == UnsavedPosition;
    const QRect landing = unsaved ? currentFrame
                                  : QRect(QPoint(saneCoordinate(wanted.left), saneCoordinate(wanted.top)),
                                          currentFrame.size());
    const QRect workArea = NearestWorkArea(landing, monitors);
    const QSize size = currentFrame.size();
    if (monitors.empty() || (size.width() <= workArea.width() && size.height() <= workArea.height()))
        return size;
    // Each side is cut alone: 2500x700 on 1920x1040 becomes 1920x700.
    return size.boundedTo(workArea.size()).expandedTo(QSize(1, 1));
}

QRect MonitorWorkArea(const QWidget* window, const MonitorLayout& layout)
{
    return NearestWorkArea(frameOf(window), layout.monitors());
}

void FitToWorkArea(const QWidget* window, int& top, int& left, const MonitorLayout& layout)
{
    // Only the place is corrected; an oversized window keeps its size.
    const WindowPlace p = FitPlaceToWorkArea(frameOf(window), {top, left}, layout.monitors());
    top = p.top;
    left = p.left;
}

}  // namespace co2

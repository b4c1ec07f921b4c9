#include "window/deferred_placement.h"

#include <algorithm>

#include "window/widget_placement.h"
#include "window/work_area.h"

namespace co2 {

namespace {

// A file a user can edit may hold any number: kept far enough from the
// ends of int that a rectangle built of it cannot overflow.
constexpr int Far = 1 << 28;

int sane(int v)
{
    return std::clamp(v, -Far, Far);
}

}  // namespace

DeferredPlacement::DeferredPlacement(QSize madeSize, const MonitorLayout& monitors)
    : m_monitors(monitors), m_size(madeSize)
{}

DeferredPlacement::~DeferredPlacement() = default;

void DeferredPlacement::attach(QWidget& window)
{
    m_placement = std::make_unique<WidgetPlacement>(window, m_monitors);
    if (!m_loaded)
        return;
    // The steps of loading, now with the window there to take them.
    m_placement->setOuterSize(m_size.width(), m_size.height());
    place(m_top, m_left);
}

void DeferredPlacement::detach()
{
    m_placement.reset();
}

void DeferredPlacement::place(int top, int left)
{
    m_placement->fitToWorkArea(top, left);
    m_placement->setTop(top);
    m_placement->setLeft(left);
}

QRect DeferredPlacement::outerFrame() const
{
    if (m_placement)
        return m_placement->outerFrame();
    return {m_left, m_top, m_size.width(), m_size.height()};
}

void DeferredPlacement::setOuterSize(int width, int height)
{
    if (m_placement)
        return m_placement->setOuterSize(width, height);
    m_size = QSize(std::clamp(width, 1, Far), std::clamp(height, 1, Far));
    m_loaded = true;
}

void DeferredPlacement::fitToWorkArea(int& top, int& left)
{
    if (m_placement)
        return m_placement->fitToWorkArea(top, left);
    // Only a place never stored is worked out now, as the made window
    // would: centred on the work area. A stored one waits for the window.
    if (top == UnsavedPosition || left == UnsavedPosition) {
        const WindowPlace p = FitPlaceToWorkArea(outerFrame(), {top, left}, m_monitors.monitors());
        top = p.top;
        left = p.left;
    }
}

void DeferredPlacement::setTop(int top)
{
    if (m_placement)
        return m_placement->setTop(top);
    m_top = sane(top);
    m_loaded = true;
}

void DeferredPlacement::setLeft(int left)
{
    if (m_placement)
        return m_placement->setLeft(left);
    m_left = sane(left);
    m_loaded = true;
}

void DeferredPlacement::placedBelowMain(bool top, bool left)
{
    m_topBelow = top;
    m_leftBelow = left;
}

void DeferredPlacement::placeBelow(const QRect& aboveFrame)
{
    if (!m_topBelow && !m_leftBelow)
        return;
    const QRect frame = outerFrame();
    const qint64 below = qint64{aboveFrame.y()} + aboveFrame.height();
    const int top = m_topBelow ? int(std::clamp<qint64>(below, -Far, Far)) : frame.top();
    const int left = m_leftBelow ? aboveFrame.x() : frame.left();
    m_topBelow = m_leftBelow = false;
    if (m_placement) {
        place(top, left);
    } else {
        m_top = top;
        m_left = left;
    }
}

}  // namespace co2

#include "window/deferred_placement.h"

#include "window/widget_placement.h"
#include "window/work_area.h"

namespace co2 {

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
    int top = m_top;
    int left = m_left;
    m_placement->fitToWorkArea(top, left);
    m_placement->setTop(top);
    m_placement->setLeft(left);
}

void DeferredPlacement::detach()
{
    m_placement.reset();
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
    m_size = SizeWithinWorkAreas(width, height, m_monitors.monitors());
    m_loaded = true;
}

void DeferredPlacement::fitToWorkArea(int& top, int& left)
{
    if (m_placement)
        return m_placement->fitToWorkArea(top, left);
    // The same arithmetic as for a made window that is not shown yet, so a
    // place is saved as the made window would have saved it: a stored place
    // that fits the screens unchanged.
    const std::vector<Monitor> monitors = m_monitors.monitors();
    m_size = SizeOnLandingWorkArea(outerFrame(), {top, left}, monitors);
    const WindowPlace p = FitPlaceToWorkArea(outerFrame(), {top, left}, monitors);
    top = p.top;
    left = p.left;
}

void DeferredPlacement::setTop(int top)
{
    if (m_placement)
        return m_placement->setTop(top);
    m_top = top;
    m_loaded = true;
}

void DeferredPlacement::setLeft(int left)
{
    if (m_placement)
        return m_placement->setLeft(left);
    m_left = left;
    m_loaded = true;
}

}  // namespace co2

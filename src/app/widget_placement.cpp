#include "app/widget_placement.h"

#include <QWidget>

#include "app/work_area.h"

namespace co2 {

QRect WidgetPlacement::outerFrame() const
{
    return m_window.frameGeometry();
}

void WidgetPlacement::setOuterSize(int width, int height)
{
    // The frame's thickness is what the outer size adds to the client size.
    const QSize frame = m_window.frameGeometry().size() - m_window.geometry().size();
    m_window.resize(qMax(1, width - frame.width()), qMax(1, height - frame.height()));
}

void WidgetPlacement::fitToWorkArea(int& top, int& left)
{
    FitToWorkArea(&m_window, top, left, m_monitors);
}

void WidgetPlacement::setTop(int top)
{
    m_window.move(m_window.frameGeometry().x(), top);
}

void WidgetPlacement::setLeft(int left)
{
    m_window.move(left, m_window.frameGeometry().y());
}

}  // namespace co2

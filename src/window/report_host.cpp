/*
 * Works out window positions from the monitor work areas and passes on the main window's screen
 * density.
 */
#include "window/report_host.h"

#include "log/framed_placement.h"
#include "window/display_renderer.h"
#include "window/display_view.h"
#include "window/form_main.h"
#include "window/work_area.h"

namespace co2 {

QRect ReportHost::mainWindowWorkArea() const
{
    return MonitorWorkArea(m_formMain, m_monitors);
}

QPoint ReportHost::placeOver(const QWidget& over, const QSize& outerSize) const
{
    // Uses the monitor of the window being covered, which need not be the main window's.
    const WindowPlace p = PlaceOverOwner(OuterFrame(*over.window()), outerSize, MonitorWorkArea(&over, m_monitors));
    return {p.left, p.top};
}

int ReportHost::screenDpi() const
{
    // 96 stands in until setMainWindow() has been called.
    return m_formMain ? m_formMain->Image1().renderer().screenDpi() : 96;
}

}  // namespace co2

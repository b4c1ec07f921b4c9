/*
 * Answers the log's and logging window's questions by reading the live settings, windows and frame
 * processor at each call, keeping no copies. The window pointers are null until setWindows, so
 * calls that read a window directly fall back to a neutral value until then.
 */
#include "app/report_host.h"

#include <QFileInfo>
#include <QLabel>

#include "app/display_renderer.h"
#include "app/display_view.h"
#include "app/form_main.h"
#include "settings/form_option.h"
#include "app/work_area.h"
#include "core/frame_processor.h"
#include "log/framed_placement.h"
#include "settings/settings_model.h"

namespace co2 {

int ReportHost::maxRecords() const
{
    return m_settings.settings().Option.MaxRecords;
}

bool ReportHost::celsiusBox() const
{
    return m_settings.settings().Option.Celsius;
}

QString ReportHost::dateFormat() const
{
    return m_settings.settings().InEffect.DateFormat;
}

int ReportHost::scheduledSaveFactor() const
{
    return m_formMain ? m_formMain->ScheduledSaveFactor() : 0;
}

QString ReportHost::saveFolder() const
{
    return m_settings.settings().Option.SaveFolder;
}

void ReportHost::setSaveFolder(const QString& folder)
{
    // The folder is changed inside update, the one place here that writes settings; the lambda
    // captures by reference.
    m_settings.update([&](Settings& s) { s.Option.SaveFolder = folder; });
}

QString ReportHost::settingsFolder() const
{
    const QString file = m_formMain ? m_formMain->settingsFile() : QString();
    // With /home/u/co2.ini as the settings file this gives /home/u; an empty file name stays empty
    // instead of being resolved as a path.
    return file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
}

QString ReportHost::deviceLabel() const
{
    return m_formOption ? m_formOption->LabelDevName->text() : QString();
}

XorTable ReportHost::xorTable() const
{
    return m_processor.xorTable();
}

QRect ReportHost::mainWindowWorkArea() const
{
    return MonitorWorkArea(m_formMain, m_monitors);
}

QPoint ReportHost::placeOver(const QWidget& over, const QSize& outerSize) const
{
    // The widget may be a child, so the frame is taken from its top-level window.
    const WindowPlace p =
        PlaceOverOwner(OuterFrame(*over.window()), outerSize, MonitorWorkArea(&over, m_monitors));
    return {p.left, p.top};
}

int ReportHost::screenDpi() const
{
    return m_formMain ? m_formMain->Image1().renderer().screenDpi() : 96;
}

}  // namespace co2

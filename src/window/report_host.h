#pragma once

#include "log/save_file_dialog.h"

namespace co2 {

class MonitorLayout;
class TFormMain;

// Where the logging window and its dialogs go: over the main window, inside
// the work area of its monitor.
class ReportHost final : public ReportPlacement {
public:
    explicit ReportHost(const MonitorLayout& monitors) : m_monitors(monitors) {}
    // The main window exists only after the logging window's parts: given here once made.
    void setMainWindow(TFormMain* formMain) { m_formMain = formMain; }

    // ReportPlacement
    QRect mainWindowWorkArea() const override;
    QPoint placeOver(const QWidget& over, const QSize& outerSize) const override;

    // The main window's pixels per inch, taken at its first activation.
    int screenDpi() const;

private:
    const MonitorLayout& m_monitors;
    TFormMain* m_formMain = nullptr;
};

}  // namespace co2

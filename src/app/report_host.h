#pragma once

#include "log/report_log.h"
#include "log/save_file_dialog.h"

namespace co2 {

class FrameProcessor;
class MonitorLayout;
class SettingsModel;
class TFormMain;
class TFormOption;

// What the log and the logging window read from the rest of the program:
// settings, the scheduled-save switch, the device label, the monitors.
class ReportHost final : public LogEnvironment, public ReportPlacement {
public:
    ReportHost(SettingsModel& settings, const MonitorLayout& monitors, const FrameProcessor& processor)
        : m_settings(settings), m_monitors(monitors), m_processor(processor)
    {
    }
    // The windows exist only after the log: they are given here once made.
    void setWindows(TFormMain* formMain, const TFormOption* formOption)
    {
        m_formMain = formMain;
        m_formOption = formOption;
    }

    // LogEnvironment
    int maxRecords() const override;
    bool celsiusBox() const override;
    QString dateFormat() const override;
    int scheduledSaveFactor() const override;
    QString saveFolder() const override;
    void setSaveFolder(const QString& folder) override;
    QString settingsFolder() const override;
    QString deviceLabel() const override;
    XorTable xorTable() const override;

    // ReportPlacement
    QRect mainWindowWorkArea() const override;
    QPoint placeOver(const QWidget& over, const QSize& outerSize) const override;

    int screenDpi() const;

private:
    SettingsModel& m_settings;
    const MonitorLayout& m_monitors;
    const FrameProcessor& m_processor;
    TFormMain* m_formMain = nullptr;
    const TFormOption* m_formOption = nullptr;
};

}  // namespace co2

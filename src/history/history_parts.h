#pragma once

#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>

#include "core/alarm_band.h"

class QWidget;

namespace co2 {

class Clock;
class HistoryStore;
class MessageBoxService;
class SaveFileDialogService;
class UserLocale;

// What the chart takes from the settings, asked at each redraw.
struct HistoryLook {
    bool celsius = true;                // the display's unit
    WarningLevels levels{800, 1200};    // in order, as the lamp takes them
    std::uint32_t level0 = 0x00FFFF00;  // 0x00BBGGRR, the lamp's colours
    std::uint32_t level1 = 0x0000FFFF;
    std::uint32_t level2 = 0x000000FF;
    QString dateFormat;  // of the log's lines, read and written
    QString saveFolder;  // where the saves go, "/" at its end; may be empty
};

struct HistoryParts {
    HistoryStore& store;
    const Clock& clock;
    const UserLocale& locale;
    MessageBoxService& boxes;
    SaveFileDialogService& saveDialog;
    std::function<HistoryLook()> look;
};

// The size the history window is made with, before any stored place is applied.
inline QSize HistoryWindowMadeSize()
{
    return {820, 420};
}

// The chart module (libco2chart.so): the history window with the charts
// library and its OpenGL, loaded when the chart is first opened. Its one
// entry makes the window, which the caller owns; the entry's name changes
// whenever this interface does.
inline constexpr char ChartModuleFile[] = "libco2chart.so";
inline constexpr char ChartModuleEntryName[] = "co2_make_history_window_v1";
using ChartModuleEntry = QWidget* (*)(const HistoryParts* parts);

}  // namespace co2

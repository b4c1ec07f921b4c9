#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "history/history_parts.h"

class QWidget;

namespace co2 {

// The history window as made, or why it could not be.
struct MadeHistoryWindow {
    std::unique_ptr<QWidget> window;
    QString error;
};

using HistoryWindowMaker = std::function<MadeHistoryWindow(const HistoryParts& parts)>;

// Makes the history window from the chart module (see history_parts.h),
// loaded at the first call; a module that cannot be loaded is told at every
// call, and the rest of the program is not touched by it.
HistoryWindowMaker HistoryWindowFromModule(QString moduleFile = QString::fromLatin1(ChartModuleFile));

}  // namespace co2

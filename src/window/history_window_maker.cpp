/*
 * Returns a maker that loads the chart module when first called and then asks the module's entry
 * for a new window at each call.
 */
#include "window/history_window_maker.h"

#include <QWidget>

#include "core/loadable_module.h"

namespace co2 {

HistoryWindowMaker HistoryWindowFromModule(QString moduleFile)
{
    struct Loaded {
        ChartModuleEntry entry = nullptr;
        QString error;
        bool tried = false;
    };
    // Copying a std::function copies its captures, so the outcome sits behind a shared_ptr: copies
    // of the maker share one load attempt.
    return [moduleFile = std::move(moduleFile), loaded = std::make_shared<Loaded>()](const HistoryParts& parts) {
        if (!loaded->tried) {
            const ModuleEntry entry = LoadModuleEntry(moduleFile, ChartModuleEntryName);
            loaded->entry = reinterpret_cast<ChartModuleEntry>(entry.address);
            loaded->error = entry.error;
            loaded->tried = true;
        }
        MadeHistoryWindow made;
        if (loaded->entry)
            made.window.reset(loaded->entry(&parts));
        else
            made.error = loaded->error;
        return made;
    };
}

}  // namespace co2

#include "history/saved_folder_load.h"

#include <QMetaObject>
#include <algorithm>
#include <malloc.h>
#include <memory>

#include "history/history_store.h"

namespace co2 {

namespace {

// Files read at once: a year of daily files is read in a fraction of a
// second, and the machine keeps cores for the rest.
constexpr unsigned MostReadingThreads = 4;

}  // namespace

SavedFolderLoad::SavedFolderLoad(const QString& folder, const QString& dateFormat, qint64 notAfter,
                                 qint64 summarizeBefore, std::vector<HistoryPoint> into, Handlers handlers,
                                 QObject* parent)
    : QObject(parent), m_handlers(std::move(handlers))
{
    m_thread = std::thread([this, folder, dateFormat, notAfter, summarizeBefore, into = std::move(into)]() mutable {
        int shown = -1;  // one reading thread at a time
        FolderLoadControl control;
        control.stop = &m_stop;
        control.threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, MostReadingThreads));
        control.progress = [this, &shown](qint64 done, qint64 total) {
            const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
            if (percent == shown)
                return;
            shown = percent;
            // Queued onto this object's (the GUI) thread; dropped with the object.
            QMetaObject::invokeMethod(
                this,
                [this, percent] {
                    if (m_handlers.progress && !m_done)
                        m_handlers.progress(percent);
                },
                Qt::QueuedConnection);
        };
        auto result = std::make_shared<SavedFolder>(
            ReadSavedFolder(folder, dateFormat, notAfter, control, summarizeBefore));
        if (result->stopped)
            return;
        // The merge of millions of readings happens here, not on the GUI thread.
        MergeReadings(into, std::move(result->points));
        result->points = std::move(into);
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                m_done = true;
                if (m_handlers.finished)
                    m_handlers.finished(*result);
                // What the load and the readings it replaced took is free
                // now: it goes back to the system, not kept for a load that
                // may never come.
                ::malloc_trim(0);
            },
            Qt::QueuedConnection);
    });
}

SavedFolderLoad::~SavedFolderLoad()
{
    // Set before the join, which would otherwise wait for the whole read.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

}  // namespace co2

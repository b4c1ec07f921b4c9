#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>

#include "history/saved_file_reader.h"

namespace co2 {

// Reads the save folder on a thread of its own, so that large files never
// hold up the window. Progress and the result reach the GUI thread through
// queued calls; destroying the load calls it off and waits for the thread,
// which looks at the flag after every block it reads.
class SavedFolderLoad final : public QObject {
    Q_OBJECT
public:
    // Both called on the GUI thread: the share of the bytes read, 0 to 100,
    // whenever it changes; the folder's readings once, at the end.
    struct Handlers {
        std::function<void(int percent)> progress;
        std::function<void(SavedFolder& folder)> finished;
    };

    // `into`: readings the folder's are merged with on the thread (the
    // store's copy); the finished folder holds them all, sorted, and the
    // summaries of the readings before `summarizeBefore`.
    SavedFolderLoad(const QString& folder, const QString& dateFormat, qint64 notAfter, qint64 summarizeBefore,
                    std::vector<HistoryPoint> into, Handlers handlers, QObject* parent = nullptr);
    ~SavedFolderLoad() override;

    bool running() const { return !m_done; }

private:
    Handlers m_handlers;
    std::atomic<bool> m_stop{false};
    bool m_done = false;  // GUI thread only
    std::thread m_thread;
};

}  // namespace co2

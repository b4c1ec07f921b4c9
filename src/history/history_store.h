#pragma once

#include <functional>
#include <span>
#include <vector>

#include "history/history_point.h"
#include "history/period_summary.h"
#include "history/saved_file_reader.h"

namespace co2 {

// Where the summarized readings can be read again: the files of the folder
// a load read, with the date format it read them with.
struct SummarizedFiles {
    QString folder;
    QString dateFormat;
    qint64 before = std::numeric_limits<qint64>::min();  // every summarized reading is older
    std::vector<SavedFileSpan> files;
};

// Merges readings into sorted ones, each (second, CO2 value) once; plain, so
// that a load can do it on its own thread.
void MergeReadings(std::vector<HistoryPoint>& into, std::vector<HistoryPoint> more);

// Every reading the chart can show, oldest first. Plain data: the window
// draws from it, the export writes from it, the loader fills it.
class HistoryStore {
public:
    // Adds one live reading; readings that come out of order (a clock set
    // back) go to their place. One reading a second is kept, the first: a
    // sensor sends one every few seconds, and a relay that floods must not
    // grow the store without end. False when the second was taken already.
    bool append(const HistoryPoint& point);
    // Adds readings read from saved files. A reading that is already here
    // (same second, same CO2 value) is kept once: saves overlap, and the
    // readings of this run may also be in a file saved during it.
    void merge(std::vector<HistoryPoint> points);

    // A load on another thread: a copy of the readings now, to merge the
    // loaded ones into there; from now on the live readings are noted too.
    std::vector<HistoryPoint> beginLoad();
    // Where a load may keep readings as summaries of periods only: before
    // `wanted`, and before every reading the store holds, so that none is
    // both a reading and in a summary.
    qint64 summarizeBefore(qint64 wanted) const;
    // The copy with the loaded readings merged takes the store's place, with
    // the live readings that came meanwhile: the GUI thread only swaps. The
    // summaries, of older readings, take the place of those loaded before.
    void finishLoad(std::vector<HistoryPoint> merged, std::vector<PeriodSummary> older = {},
                    SummarizedFiles olderFiles = {});
    void cancelLoad();

    // The readings held whole, oldest first; older ones may be summarized.
    std::span<const HistoryPoint> all() const { return m_points; }
    // The summaries of the periods that start from `from` to `to`.
    std::span<const PeriodSummary> olderRange(qint64 from, qint64 to) const;
    std::span<const PeriodSummary> older() const { return m_older; }
    const SummarizedFiles& olderFiles() const { return m_olderFiles; }
    // The time of the oldest reading, or of its period when it is summarized.
    qint64 oldestMsecs() const;
    // The readings from `from` to `to`, both included (msecs).
    std::span<const HistoryPoint> range(qint64 from, qint64 to) const;
    // The reading held whole nearest to the time, or null when there is none.
    const HistoryPoint* nearest(qint64 msecs) const;
    // The summarized period nearest to the time, or null.
    const PeriodSummary* nearestOlder(qint64 msecs) const;
    bool empty() const { return m_points.empty() && m_older.empty(); }
    // Every reading, summarized ones too.
    std::size_t size() const { return m_points.size() + static_cast<std::size_t>(m_olderReadings); }

    // Told of each live reading after it is stored.
    std::function<void(const HistoryPoint&)> onAppended;

private:
    bool insert(const HistoryPoint& point);

    std::vector<HistoryPoint> m_points;
    std::vector<PeriodSummary> m_older;  // of readings loaded before the whole ones
    qint64 m_olderReadings = 0;
    SummarizedFiles m_olderFiles;
    bool m_loading = false;
    std::vector<HistoryPoint> m_sinceLoad;  // live readings while a load runs
};

}  // namespace co2

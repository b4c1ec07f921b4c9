#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "history/history_point.h"
#include "history/period_summary.h"

namespace co2 {

// What one saved CSV file gave.
struct SavedFile {
    enum class Kind { Readings, Raw, Broken };
    Kind kind = Kind::Broken;
    std::vector<HistoryPoint> points;
    int skippedLines = 0;  // data lines that did not parse, in a readable file
};

// Reads a file that a save of the log wrote: the header names the unit
// (Temp(C) or Temp(F)); a RAW log holds no readings; anything else is
// broken. The time stamps are written with the date format followed by
// " hh:mm:ss" and are read back with that same pattern (a stamp holding a
// comma stands in double quotes). When the lines carry no date, the file's
// name gives it ("yyyy-mm-dd.csv" holds that day, "yyyy-mm-dd hh-mm.csv"
// ends then) and the days are counted back from the end wherever the time
// goes back. A file with a header but not one readable line is broken.
SavedFile ReadSavedFile(const QByteArray& bytes, const QString& fileName, const QString& dateFormat);

// The same reading, a piece at a time, so that a large file never sits in
// memory whole: only its readings are kept.
class SavedFileParser {
public:
    SavedFileParser(const QString& fileName, const QString& dateFormat);
    ~SavedFileParser();
    SavedFileParser(const SavedFileParser&) = delete;
    SavedFileParser& operator=(const SavedFileParser&) = delete;

    // False once the file is known to be no log of readings: the rest of
    // it need not be read.
    bool feed(QByteArrayView bytes);
    // The dated readings read since the last call, handed over in `into`
    // (whose room is reused): a large file's readings can go on as they
    // come. Those without a date come with finish().
    void takePoints(std::vector<HistoryPoint>& into);
    SavedFile finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Which file holds readings of which time, for reading it again.
struct SavedFileSpan {
    QString name;
    qint64 first = 0;  // msecs of its oldest and newest reading
    qint64 last = 0;
};

// Every "*.csv" file in the folder, read and merged, oldest first.
struct SavedFolder {
    std::vector<SavedFileSpan> spans;  // of the files that held readings
    std::vector<HistoryPoint> points;
    // The readings before the time asked for, only as summaries of periods.
    std::vector<PeriodSummary> older;
    QStringList brokenFiles;  // names only: no log, unreadable, or no regular file
    int rawFiles = 0;
    int skippedLines = 0;
    int futureReadings = 0;  // dated after `notAfter`, left out
    bool stopped = false;    // the load was called off; what was read is incomplete
};

// How a load on a worker thread is watched and called off.
struct FolderLoadControl {
    const std::atomic<bool>* stop = nullptr;
    // Bytes read so far of all the files' bytes; called now and then.
    // Called from one thread at a time, with `done` growing.
    std::function<void(qint64 done, qint64 total)> progress;
    // Files read at once, each on a thread of its own.
    int threads = 1;
};

// Only regular files are read (a link counts by its target), opened without
// waiting, so that a FIFO or a device named "*.csv" cannot stall the load.
// Readings before `summarizeBefore` are kept only in `older`, as summaries
// of five minutes: a year of readings held whole would not fit in the memory
// a chart may take.
SavedFolder ReadSavedFolder(const QString& folder, const QString& dateFormat,
                            qint64 notAfter = std::numeric_limits<qint64>::max(), const FolderLoadControl& control = {},
                            qint64 summarizeBefore = std::numeric_limits<qint64>::min());

// The readings from `from` to `to` (both included) of the named files of
// the folder, sorted: those a folder's load kept only as summaries, read
// again for one span. Files that no longer read as logs of readings give
// nothing and are named in `unreadable`.
std::vector<HistoryPoint> ReadSavedSpan(const QString& folder, const QStringList& names, const QString& dateFormat,
                                        qint64 from, qint64 to, QStringList* unreadable = nullptr);

// The names of the files whose readings reach into the time from `from` to `to`.
QStringList FilesReaching(std::span<const SavedFileSpan> spans, qint64 from, qint64 to);

}  // namespace co2

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "history/history_point.h"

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
// broken. The time stamps are the date format the log used followed by
// " hh:mm:ss"; `dateFormat` says in which order its year, month and day
// come. When the lines carry no date, the file's name gives it
// ("yyyy-mm-dd.csv" holds that day, "yyyy-mm-dd hh-mm.csv" ends then)
// and the days are counted back from the end wherever the time goes back.
// A file with a header but not one readable line is broken.
SavedFile ReadSavedFile(const QByteArray& bytes, const QString& fileName, const QString& dateFormat);

// One live reading from the log's texts (the same rules as a file's line);
// nothing when the texts are not a reading's.
std::optional<HistoryPoint> PointFromTexts(qint64 msecs, const QString& co2Text, const QString& tempText,
                                           bool celsius);

// Every "*.csv" file in the folder, read and merged in name order.
struct SavedFolder {
    std::vector<HistoryPoint> points;
    QStringList brokenFiles;  // names only
    int rawFiles = 0;
    int skippedLines = 0;
};
SavedFolder ReadSavedFolder(const QString& folder, const QString& dateFormat);

}  // namespace co2

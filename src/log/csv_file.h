#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

#include "core/atomic_file.h"

namespace co2 {

class UserLocale;

// What a RAW log adds at its end: the descrambler's table and the sensor's name.
struct RawExtras {
    QString magicTableLine;
    QString deviceLabel;
};

// The bytes of a CSV file: the text (lines each ending in CR LF), in RAW mode
// the table line, CR LF and the device label, then a final CR LF. UTF-8
// without a byte-order mark.
QByteArray CsvBytes(const QString& text, const std::optional<RawExtras>& raw);
// The same for a text already in UTF-8.
QByteArray CsvBytesFromUtf8(QByteArray text, const std::optional<RawExtras>& raw);

// The folder saves go to: the save folder, else the settings file's folder,
// with a "/" at its end; empty when neither is known.
QString SaveFolderPath(const QString& saveFolder, const QString& settingsFolder);

// "<folder>yyyy-mm-dd hh-mm.csv" for the given time: the name the save
// dialog proposes, and the scheduled save's name at a RAW size limit and at
// closing.
QString DateTimeFileName(const QString& folder, const QDateTime& time, const UserLocale& locale);
// "<folder>yyyy-mm-dd.csv" for the day before the given time: the nightly
// file carries the date of the day that has just ended.
QString DailyFileName(const QString& folder, const QDateTime& time, const UserLocale& locale);

// The name a scheduled save takes when the plain one is already in use:
// " (n)" before ".csv" for n of 2 and above, "2024-05-01 14-03 (2).csv";
// the name itself for n of 1.
QString NumberedFileName(const QString& path, int n);

// A chosen name without extension, or whose extension is only ".", gets
// ".csv": data -> data.csv, data. -> data..csv, data.txt stays.
QString WithCsvExtension(const QString& fileName);

}  // namespace co2

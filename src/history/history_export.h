#pragma once

#include <QByteArray>
#include <QString>
#include <span>

#include "history/history_point.h"

namespace co2 {

class UserLocale;

// Readings as the log writes them: its header for the unit, then one
// reading line each, every line followed by CR LF. Readings kept in the
// other unit are converted; the rest come out as they were read.
QString HistoryLogText(std::span<const HistoryPoint> points, bool celsius, const QString& dateFormat,
                       const UserLocale& locale);

// The bytes of a CSV file of those readings, as a save of the log writes it.
QByteArray HistoryCsvBytes(std::span<const HistoryPoint> points, bool celsius, const QString& dateFormat,
                           const UserLocale& locale);

}  // namespace co2

#pragma once

#include <QDateTime>
#include <QString>

namespace co2 {

class UserLocale;

// Formats a date-time with the program's pattern language:
//   yyyy  four-digit year        yy  two-digit year
//   mm    two-digit month, or minutes when it follows an hour token
//   dd    two-digit day          hh  two-digit hour (24-hour day)
//   h     hour without leading zero
//   ss    two-digit seconds
//   /     the locale's date separator   :  the locale's time separator
// Letters are matched in either case; every other character stands as it is.
QString FormatDateTime(const QString& pattern, const QDateTime& when, const UserLocale& locale);

}  // namespace co2

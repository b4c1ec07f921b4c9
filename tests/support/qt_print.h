#pragma once
// Lets GoogleTest print Qt values readably in failure messages.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray& b, std::ostream* os)
{
    *os << "bytes(" << b.toHex(' ').toStdString() << ')';
}
inline void PrintTo(const QDateTime& t, std::ostream* os)
{
    *os << t.toString(Qt::ISODateWithMs).toStdString();
}

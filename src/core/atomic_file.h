#pragma once

#include <QByteArray>
#include <QString>

namespace co2 {

// Writes the file so that it is either wholly the new bytes or, on any
// failure, wholly what it was before: a temporary file in the same folder,
// flushed to disk, renamed over the old one.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes);

}  // namespace co2

#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace co2 {

// Writes the file so that it is either wholly the new bytes or, on any
// failure, wholly what it was before: a temporary file in the same folder,
// flushed to disk, renamed over the old one. On failure `error`, when
// given, says why ("No space left on device").
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Writes the bytes as a new file under the first name of nameFor(1),
// nameFor(2) ... up to nameFor(attempts) that no file holds yet, and never
// replaces a file: a temporary file in the first name's folder, flushed to
// disk, then moved to a name only if that name is still free, so that two
// writers on one folder never pick the same name. Returns the name written,
// or an empty string when nothing was written (no temporary file is left),
// with the reason in `error` when given.
QString WriteNewFileAtomically(const std::function<QString(int attempt)>& nameFor, int attempts,
                               const QByteArray& bytes, QString* error = nullptr);

}  // namespace co2

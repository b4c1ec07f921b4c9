#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace co2 {

// The MQTT password from its file: its first line. A file that others may
// read or write is refused, as is one that is no regular file.
struct PasswordOrError {
    std::optional<QByteArray> password;
    QString error;
};
PasswordOrError ReadPasswordFile(const QString& path);

}  // namespace co2

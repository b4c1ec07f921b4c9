/*
 * Reads the password from the first line of a file after checking the file's type and rights; a
 * result without a password carries the error text instead.
 */
#include "mqtt/password_file.h"

#include <QFile>
#include <sys/stat.h>

namespace co2 {

PasswordOrError ReadPasswordFile(const QString& path)
{
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    // stat follows symbolic links, so type and rights are those of the target.
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {std::nullopt, QStringLiteral("MQTT: cannot read the password file %1").arg(path)};
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return {std::nullopt, QStringLiteral("MQTT: the password file %1 may be read or changed by others; "
                                             "not used until only its owner may (chmod 600 %1)")
                                  .arg(path)};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("MQTT: cannot read the password file %1").arg(path)};
    // At most 4096 bytes count. "abc\r\nxyz" is cut to "abc\r" at the line feed, then to "abc".
    QByteArray password = file.read(4096);
    const qsizetype end = password.indexOf('\n');
    if (end >= 0)
        password.truncate(end);
    if (password.endsWith('\r'))
        password.chop(1);
    return {password, QString()};
}

}  // namespace co2

/*
 * Finds out who owns a link and whether its folder has the sticky bit, and from both decides if
 * the link is refused; an empty string means no refusal.
 */
#include "core/file_owner.h"

#include <QFile>
#include <QFileInfo>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace co2 {

QString UserNameOf(uid_t uid)
{
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* found = nullptr;
    // A return of 0 with found still null means that no such user exists, so both are tested.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

bool IsStickyFolder(const QString& folder)
{
    struct stat info {};
    return ::stat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && (info.st_mode & S_ISVTX);
}

QString PlantedLinkRefusal(const QString& path)
{
    struct stat info {};
    // lstat describes the link itself, where stat would describe its target; a link the user owns
    // passes.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISLNK(info.st_mode) || info.st_uid == ::getuid())
        return {};
    const QString folder = QFileInfo(path).absolutePath();
    if (!IsStickyFolder(folder))
        return {};
    return QStringLiteral("%1 is a link made by user %2 in %3, a folder anyone may write: it is not followed")
        .arg(path, UserNameOf(info.st_uid), folder);
}

}  // namespace co2

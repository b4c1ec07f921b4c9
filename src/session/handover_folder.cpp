/*
 * Picks the folder for the hand-over socket and asks the kernel who is at the other end of a local
 * connection. The runtime folder is only checked, never changed; when it fails, its reason is
 * dropped and the per-user folder under the temp path is made or repaired instead. Only a failure
 * there reaches the caller, as an empty path with an error.
 */
#include "session/handover_folder.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/file_owner.h"

namespace co2 {

namespace {

QString strerrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Empty when the folder is this user's and nobody else may make names in it.
QString unsafeRuntimeFolder(const QString& folder)
{
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return strerrorText(errno);
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("no folder");
    if (info.st_uid != ::getuid())
        return QStringLiteral("it belongs to user %1").arg(UserNameOf(info.st_uid));
    // Reading by others is accepted: 0755 passes, 0775 does not.
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("others may write it");
    return {};
}

}  // namespace

HandOverFolder FindHandOverFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && unsafeRuntimeFolder(runtime).isEmpty())
        return {QDir::cleanPath(runtime), {}};

    const QString folder = QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/co2monitor-")
                           + QString::number(::getuid());
    const QByteArray name = QFile::encodeName(folder);
    const auto refused = [&folder](const QString& why) {
        return HandOverFolder{{}, QStringLiteral("%1 cannot hold the hand-over socket: %2").arg(folder, why)};
    };
    // EEXIST is no failure, since an earlier run may have left the folder; the checks below
    // decide.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return refused(strerrorText(errno));
    // Made now or before, perhaps by someone else: lstat, so a link made in
    // its place by another user counts as theirs.
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return refused(strerrorText(errno));
    if (!S_ISDIR(info.st_mode))
        return refused(S_ISLNK(info.st_mode) ? QStringLiteral("it is a link") : QStringLiteral("it is no folder"));
    if (info.st_uid != ::getuid())
        return refused(QStringLiteral("it belongs to user %1").arg(UserNameOf(info.st_uid)));
    // The mask takes in the setuid, setgid and sticky bits, so 02700 is reset as well as 0755.
    // chmod follows links, so it must come after the link and owner checks.
    if ((info.st_mode & 07777) != 0700 && ::chmod(name.constData(), 0700) != 0)
        return refused(strerrorText(errno));
    return {folder, {}};
}

std::optional<uid_t> PeerUid(qintptr socketDescriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // The struct starts zeroed and uid 0 is root, so a failed or short answer must not be read as
    // a uid.
    if (socketDescriptor < 0 || ::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0
        || size != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

}  // namespace co2

/*
 * Settles which settings file is used and where saves go by default. A name becomes a full path,
 * which is then kept when its folder accepts a new file and is no system program folder. Otherwise
 * the path moves to a folder under the per-user config root, and a newer original is copied there
 * first. The save folder depends on that same root, so both answers must build it alike. Reasons
 * to stop travel as SettingsLocationError, while the helpers answer false or an invalid time.
 * Nothing is remembered between calls: file system and environment are asked afresh.
 */
#include "settings/settings_location.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/file_owner.h"

namespace co2 {

namespace {

// A settings file is a few kilobytes; a larger file is not copied.
inline constexpr qint64 MaxCopySize = 16 * 1024 * 1024;

// An invalid time becomes 0, so a copy that does not exist yet is older than an original dated
// after 1970 and gets made.
qint64 msecs(const QDateTime& time)
{
    return time.isValid() ? time.toMSecsSinceEpoch() : 0;
}

qint64 msecs(const statx_timestamp& stamp)
{
    // Fractions of a millisecond are cut off: 5 s and 1999999 ns give 5001. Two stamps within one
    // millisecond therefore compare as equal.
    return qint64{stamp.tv_sec} * 1000 + stamp.tv_nsec / 1000000;
}

// Replaces `to` atomically, so that a failed copy leaves the old copy whole.
bool copyFile(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    // Asking for one byte over the limit exposes a file that is too large without reading the rest
    // of it; exactly 16777216 bytes still pass.
    const QByteArray bytes = source.read(MaxCopySize + 1);
    if (source.error() != QFileDevice::NoError || bytes.size() > MaxCopySize)
        return false;
    QSaveFile target(to);
    // Unbuffered, so that a short write shows in write()'s count.
    if (!target.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (target.write(bytes) != bytes.size()) {
        target.cancelWriting();
        return false;
    }
    return target.commit();
}

}  // namespace

QString ResolveSettingsFileName(const QString& name, const QString& programPath)
{
    const QFileInfo program(programPath);
    // Only the part after the last dot is replaced: /opt/a/co2.test.bin without a name gives
    // /opt/a/co2.test.ini.
    QString path;
    if (name.isEmpty())
        path = program.absolutePath() + QLatin1Char('/') + program.completeBaseName() + QStringLiteral(".ini");
    else if (name.contains(QLatin1Char('/')))
        path = QDir::cleanPath(QFileInfo(name).absoluteFilePath());
    else
        path = program.absolutePath() + QLatin1Char('/') + name;
    return RedirectToWritableFolder(path, programPath);
}

void RequireFolderOf(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    struct stat info {};
    // Other errors pass: a folder closed to this user is there, and UsePerUserCopy later reports
    // the file as unreadable.
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 && errno == ENOENT)
        throw SettingsLocationError(QStringLiteral("No such folder : ") + folder
                                    + (folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")));
}

QString RedirectToWritableFolder(const QString& path, const QString& programPath)
{
    // Comes before the folder is probed, so the refusal holds for the per-user route as well.
    const QString planted = PlantedLinkRefusal(path);
    if (!planted.isEmpty())
        throw SettingsLocationError(planted);
    // A bare name has the current folder as its folder, as when it is opened.
    const QString folder = QFileInfo(path).absolutePath();
    // The system folder test goes first, so no probe file is made in such a folder, even when root
    // could write there.
    if (!IsSystemProgramFolder(folder) && FolderIsWritable(folder))
        return path;
    return UsePerUserCopy(path, programPath);
}

bool IsSystemProgramFolder(const QString& folder)
{
    // Compared after resolving links: /bin is a link to /usr/bin on Debian.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // A folder that does not exist has no canonical path, and so is no system folder.
    if (canonical.isEmpty())
        return false;
    static const char* const systemFolders[] = {"/usr/bin",        "/usr/local/bin", "/bin",       "/usr/sbin",
                                                "/usr/local/sbin", "/sbin",          "/usr/games", "/usr/local/games"};
    for (const char* system : systemFolders) {
        const QString systemCanonical = QFileInfo(QString::fromLatin1(system)).canonicalFilePath();
        if (!systemCanonical.isEmpty() && canonical == systemCanonical)
            return true;
    }
    return false;
}

bool FolderIsWritable(const QString& folder)
{
    // Creating a file also catches what permission bits do not show, such as a read-only mount.
    // O_EXCL keeps the probe from opening, and then deleting, a file that was already there; such
    // a clash leads to a new random name, any other error to false.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral("%1/$$$%2.tmp")
                                 .arg(folder)
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const QByteArray encoded = QFile::encodeName(name);
        const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(encoded.constData());
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

QString PerUserConfigRoot()
{
    QString root = qEnvironmentVariable("APPDATA");
    if (root.isEmpty()) {
        root = qEnvironmentVariable("XDG_CONFIG_HOME");
        // XDG base directories must be absolute; a relative one is ignored.
        if (root.isEmpty() || QDir::isRelativePath(root))
            root = QDir::homePath() + QStringLiteral("/.config");
    }
    // Cleaned because InPerUserConfigFolder compares it as text, where a doubled or trailing slash
    // would spoil the match.
    return QDir::cleanPath(root);
}

QString PerUserFolder(const QString& programPath)
{
    // The slash is added after cleaning, which would strip it; UsePerUserCopy appends the file
    // name directly.
    return QDir::cleanPath(PerUserConfigRoot() + QLatin1Char('/') + QFileInfo(programPath).completeBaseName())
           + QLatin1Char('/');
}

bool InPerUserConfigFolder(const QString& settingsFile)
{
    if (settingsFile.isEmpty())
        return false;
    const QString folder = QFileInfo(settingsFile).absolutePath();
    // The file must lie exactly one folder below the root: with ~/.config as root,
    // ~/.config/co2/a.ini matches, ~/.config/a.ini and ~/.config/co2/old/a.ini do not.
    return QDir::cleanPath(QFileInfo(folder).absolutePath()) == PerUserConfigRoot();
}

QString VisibleSaveFolder()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                           + QStringLiteral("/co2monitor"))
           + QLatin1Char('/');
}

QString DefaultSaveFolder(const QString& settingsFile)
{
    if (InPerUserConfigFolder(settingsFile))
        return VisibleSaveFolder();
    const QString folder = QFileInfo(settingsFile).absolutePath();
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString UsePerUserCopy(const QString& path, const QString& programPath)
{
    // Something there that cannot be looked at (in another user's folder) or
    // read (another user's file) would otherwise count as missing.
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    // ENOENT and ENOTDIR mean that nothing is there, which is allowed. Folders and pipes pass too,
    // but are not copied below.
    const bool unreadable = ::stat(encoded.constData(), &info) != 0
                                ? errno != ENOENT && errno != ENOTDIR
                                : S_ISREG(info.st_mode) && ::access(encoded.constData(), R_OK) != 0;
    if (unreadable)
        throw SettingsLocationError(QStringLiteral("Cannot read : ") + path);

    const QString folder = PerUserFolder(programPath);
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw SettingsLocationError(QStringLiteral("Cannot create : ") + folder);

    // With no original, or an older one, nothing is copied and the returned path may name a file
    // that does not exist yet. A copy saved at 2000 survives an original from 1000.
    const QString copy = folder + QFileInfo(path).fileName();
    // Strictly newer: a copy as new as its original is not made again.
    if (QFileInfo(path).isFile() && msecs(FileNewestTime(path)) > msecs(FileNewestTime(copy)) && !copyFile(path, copy))
        throw SettingsLocationError(QStringLiteral("Cannot Copy : ") + copy);
    return copy;
}

QDateTime FileNewestTime(const QString& path)
{
    // Non-blocking, so that a named pipe at the path cannot hold the program.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    struct statx info {};
    // The empty path with AT_EMPTY_PATH asks about the open descriptor, so type and times belong
    // to the same file even if the path is replaced meanwhile.
    const int result = ::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME | STATX_MTIME | STATX_TYPE, &info);
    ::close(fd);
    if (result != 0 || !S_ISREG(info.stx_mode))
        return {};

    // Many file systems report no birth time; it then counts as 0.
    const qint64 born = (info.stx_mask & STATX_BTIME) ? msecs(info.stx_btime) : 0;
    const qint64 written = (info.stx_mask & STATX_MTIME) ? msecs(info.stx_mtime) : 0;
    // A file put in place with its old write time kept still counts as new: born at 5000 and
    // written at 1000 gives 5000.
    const qint64 newest = std::max(born, written);
    if (newest <= 0)
        return {};
    return QDateTime::fromMSecsSinceEpoch(newest);
}

bool IsLossyFileName(const QString& path)
{
    // A file whose real name holds U+FFFD exists under it, and so is not lossy.
    return path.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(path);
}

}  // namespace co2

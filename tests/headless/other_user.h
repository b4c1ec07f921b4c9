#pragma once

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

namespace co2::test {

// Another user for the tests that need one: nobody, which every Debian
// system has. Only root may act as another user (the tests run as root in
// CI); elsewhere those tests skip with a message.
inline constexpr uid_t OtherUid = 65534;
inline constexpr gid_t OtherGid = 65534;

inline bool MayActAsAnotherUser()
{
    return ::getuid() == 0;
}

inline constexpr char NotRootSkip[] = "needs root, to act as another user (nobody)";

// Gives the path to the other user, and lets everyone into it; a link is
// given itself, not what it points to.
inline bool GiveToOtherUser(const QString& path, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    if (::lchown(name.constData(), OtherUid, OtherGid) != 0)
        return false;
    return QFileInfo(path).isSymLink() || ::chmod(name.constData(), mode) == 0;
}

// A copy of an executable in a folder every user may enter: the build tree
// may lie where only its owner may go (/root).
inline QString RunnableCopy(const QTemporaryDir& dir, const QString& executable)
{
    const QString copy = dir.filePath(QFileInfo(executable).fileName());
    if (!QFileInfo::exists(copy) && !QFile::copy(executable, copy))
        return {};
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    ::chmod(QFile::encodeName(copy).constData(), 0755);
    return copy;
}

// Starts the program as the other user.
inline void StartAsOtherUser(QProcess& process, const QString& program, const QStringList& arguments)
{
    process.start(QStringLiteral("setpriv"),
                  QStringList{QStringLiteral("--reuid=%1").arg(OtherUid), QStringLiteral("--regid=%1").arg(OtherGid),
                              QStringLiteral("--clear-groups"), program}
                      + arguments);
}

}  // namespace co2::test

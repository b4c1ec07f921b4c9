#pragma once

#include <QDateTime>
#include <QString>
#include <stdexcept>

namespace co2 {

// Where the settings file cannot be kept. what() is the text the user sees:
// "Cannot create : " and a folder (ending in "/"), or "Cannot Copy : " and a
// file path.
class SettingsLocationError : public std::runtime_error {
public:
    explicit SettingsLocationError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

// `programPath` is the executable's path (QCoreApplication::applicationFilePath()
// in the program; a chosen path in tests).

// The settings file for a name: with no name, the executable's path with
// ".ini" for its extension; a name holding "/" is a path (relative to the
// current folder); any other name is a file in the executable's folder.
// Then passed through RedirectToWritableFolder. Throws SettingsLocationError.
QString ResolveSettingsFileName(const QString& name, const QString& programPath);

// The path itself when its folder can be written; otherwise the same file
// name in the per-user folder (see UsePerUserCopy). A link that another user
// made in a sticky folder is refused, whatever the kernel would allow.
// Throws SettingsLocationError.
// A system program folder counts as unwritable even for root: a settings file
// that root's run left in /usr/bin would be newer than every user's copy and
// replace it at their next start, and it would outlive the package.
QString RedirectToWritableFolder(const QString& path, const QString& programPath);

// A settings file named on the command line or handed over must lie in a
// folder that is there: a folder gone meanwhile, or mistyped, would
// otherwise lead to a fresh file of defaults in the per-user folder. Throws
// SettingsLocationError ("No such folder : " and the folder, ending in "/").
void RequireFolderOf(const QString& path);

// Whether the folder is one of the system's program folders (/usr/bin,
// /usr/local/bin and their kin), where an installed program lives.
bool IsSystemProgramFolder(const QString& folder);

// Whether a file can be created in the folder: creates (exclusively) and
// deletes a uniquely named "$$$…" file there.
bool FolderIsWritable(const QString& folder);

// $APPDATA when set, else $XDG_CONFIG_HOME, else ~/.config; without a
// trailing "/".
QString PerUserConfigRoot();

// $APPDATA/<base>/ when APPDATA is set, else $XDG_CONFIG_HOME/<base>/, else
// ~/.config/<base>/; base is the executable's name without its extension.
QString PerUserFolder(const QString& programPath);

// The per-user copy of the file at path: the per-user folder is created when
// missing ("Cannot create : "), and the file at path, when it exists and is
// newer than the copy, is copied over it ("Cannot Copy : "). Returns the copy's path.
// A file at path that this user cannot read (another user's) is no reason
// to start afresh: "Cannot read : " and the path.
QString UsePerUserCopy(const QString& path, const QString& programPath);

// Whether the settings file lives in a program's folder right under the
// per-user config root (~/.config/co2monitor/, say): a hidden place where
// nobody looks for the day's log files.
bool InPerUserConfigFolder(const QString& settingsFile);

// The documents folder's "co2monitor/", with its trailing "/"; made only when
// something is saved there.
QString VisibleSaveFolder();

// Where saves go when the settings file names no SaveFolder: the visible
// folder for a file in the per-user config folder (an installed program),
// else the settings file's own folder (a program run from its build folder).
// Ends in "/".
QString DefaultSaveFolder(const QString& settingsFile);

// The later of the file's birth time (where the file system reports one)
// and its last write, in local time; an invalid QDateTime (time 0) when the
// file is missing, no regular file or unreadable.
QDateTime FileNewestTime(const QString& path);

// A name read from bytes that were not UTF-8: U+FFFD stands in their place,
// and no file has that name, so using it would make another file.
bool IsLossyFileName(const QString& path);

}  // namespace co2

#pragma once

#include <QString>
#include <sys/types.h>

namespace co2 {

// The user's login name, or the number when the system knows no name for it.
QString UserNameOf(uid_t uid);

// Whether the folder is one anyone may write but only owners may delete
// from (the sticky bit, as on /tmp).
bool IsStickyFolder(const QString& folder);

// A link that another user made in a sticky folder: whoever made it chooses
// what it points to, so the program never follows one, whatever the
// kernel's fs.protected_symlinks allows. Empty when the path is no such
// link; else the sentence that says so, naming the path and the user.
QString PlantedLinkRefusal(const QString& path);

}  // namespace co2

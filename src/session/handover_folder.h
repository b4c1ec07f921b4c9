#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>
#include <sys/types.h>

namespace co2 {

// Where the hand-over sockets live: a folder in which only this user can
// make names, so that no other user can take a socket's name first.
// $XDG_RUNTIME_DIR when it is a folder of this user's that nobody else may
// write; else <temp>/co2monitor-<uid>, made with mode 0700. An existing one
// of this user's is given mode 0700 again; one of another user's, or one
// that is no folder, is refused.
struct HandOverFolder {
    QString path;   // without a trailing "/"; empty when refused
    QString error;  // why there is none
};
HandOverFolder FindHandOverFolder();

// The user of the process at the other end of a local socket, as the kernel
// tells it (SO_PEERCRED); nullopt when it cannot tell.
std::optional<uid_t> PeerUid(qintptr socketDescriptor);

}  // namespace co2

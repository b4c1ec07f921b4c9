#pragma once

#include <QString>
#include <sys/types.h>

namespace co2 {

// The hold of one program on one settings file: an exclusive flock on the
// lock file beside it, kept for as long as the program runs on that file.
// The kernel lets go of it however the holder ends, so a lock is never
// left over; what the file holds (the holder's process id) only serves to
// name the holder. A lock file nobody holds is taken over whoever made it,
// as it names no running program; a link at its name that another user made
// in a sticky folder is refused, never followed.
class SettingsLock {
public:
    enum class Outcome { Held, InUse, Refused };

    SettingsLock() = default;
    ~SettingsLock();
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

    Outcome take(const QString& lockFile);
    // Lets go, removing the lock file when it is this user's.
    void release();
    bool held() const { return m_fd >= 0; }
    QString lockFile() const { return m_lockFile; }

    // After InUse: the holder's process (0 when it cannot be told) and its user.
    qint64 holderProcessId() const { return m_holderPid; }
    uid_t holderUid() const { return m_holderUid; }
    // After Refused: why, as a sentence naming the lock file.
    QString refusal() const { return m_refusal; }
    // After Held: a line worth telling, when a lock file was taken over.
    QString takeOverNote() const { return m_note; }

private:
    Outcome attempt(bool& again);
    void findHolder(int fd);

    int m_fd = -1;
    QString m_lockFile;
    qint64 m_holderPid = 0;
    uid_t m_holderUid = 0;
    QString m_refusal;
    QString m_note;
};

}  // namespace co2

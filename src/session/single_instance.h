#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

#include "session/settings_lock.h"

class QLocalServer;
class QLocalSocket;

namespace co2 {

// One running program per settings file. The first start on a file holds a
// lock beside it ("<file>.lock") and listens on a local socket named after
// the file, in a folder only this user can make names in; a later start on
// the same file hands its arguments over and ends, so two programs never
// read one sensor and race to write one file. Different files run side by
// side. A program without a window answers a hand-over with a refusal.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // An empty name holds nothing until moveTo names a file.
    explicit SingleInstance(const QString& settingsFile, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock; a lock file that no running program holds is taken
    // over. False while another running program holds it, or when the lock
    // file cannot be used (refusalText says which).
    bool tryHold();
    // The process that holds the lock when tryHold or moveTo failed; 0 when unknown.
    qint64 holderProcessId() const;
    // Why tryHold or moveTo failed, as a sentence naming the file.
    QString refusalText() const;
    // After tryHold or moveTo: a line worth telling (a lock file taken over), or empty.
    QString takeOverNote() const { return m_lock->takeOverNote(); }
    // Whether tryHold or moveTo failed because another running program holds the file.
    bool heldByAnother() const { return m_heldByAnother; }
    // The settings file held, as one name; empty while none is.
    QString settingsFile() const { return m_lock->held() ? m_settingsFile : QString(); }

    enum class LaterStarts { Taken, Refused };
    // Listens for later starts on the file held (after tryHold; before a
    // file is held, from when moveTo holds one). False, with listenError
    // saying why, when the socket cannot be made.
    bool listen(LaterStarts laterStarts = LaterStarts::Taken);
    QString listenError() const { return m_listenError; }
    // The program switches to another settings file (a dropped one): holds
    // that file instead, and listens under its name when it listened. False,
    // with the old file still held, while another running program holds it.
    bool moveTo(const QString& settingsFile);

    // How long a connection may take to deliver its arguments before it is
    // closed, and how many may wait at once (a newer one closes the oldest).
    void setIdleLimitMs(int ms) { m_idleLimitMs = ms; }
    static constexpr int DefaultIdleLimitMs = 3000;
    static constexpr int MaxWaitingConnections = 16;
    // The largest hand-over: a settings path and a few switches.
    static constexpr int MaxMessageBytes = 8192;

    enum class HandOver {
        Taken,        // the holder has the arguments
        Refused,      // the holder runs without a window
        NoAnswer,     // nobody listens, or the holder does not answer in time
        NotThisUser,  // the socket belongs to another user's process
        TooLong,      // the arguments do not fit in a hand-over
        NoFolder,     // there is no folder of this user's for the socket
    };
    // A later start: hands the arguments to the program holding the file,
    // trying for up to timeoutMs while the holder may still be starting (at
    // least once, however short the time).
    static HandOver handOver(const QString& settingsFile, const QStringList& arguments, int timeoutMs = 5000);
    // What a hand-over that is not Taken says of the holder: the end of a
    // sentence that begins with refusalText().
    static QString handOverText(HandOver result);

    // The lock file and the local socket's path for a settings file; the
    // socket's is empty when there is no folder for it.
    static QString lockFileName(const QString& settingsFile);
    static QString serverName(const QString& settingsFile);

    // One hand-over on the wire: its length (4 bytes, big-endian), then the
    // arguments as QDataStream writes a QStringList. Empty when too long.
    static QByteArray encodeHandOver(const QStringList& arguments);

signals:
    // A later start on the same file handed these arguments over.
    void argumentsReceived(const QStringList& arguments);

private:
    void takeConnection();
    void readArguments(QLocalSocket* socket);
    bool hold(const QString& settingsFile);

    QString m_settingsFile;
    std::unique_ptr<SettingsLock> m_lock;
    QString m_refusal;
    qint64 m_refusedBy = 0;
    bool m_heldByAnother = false;
    QLocalServer* m_server = nullptr;
    LaterStarts m_laterStarts = LaterStarts::Taken;
    bool m_listening = false;
    QString m_listenError;
    int m_idleLimitMs = DefaultIdleLimitMs;
    QList<QPointer<QLocalSocket>> m_waiting;  // oldest first
};

// What a later start hands over: the settings file it would use (when the
// arguments name one) and its other switches, so that relative names mean
// what they meant where it was started; and the activation token its
// launcher gave it, if any, with which the running window may come forward
// on a Wayland desktop. An older running program ignores the token's entry,
// as it ignores every entry that is neither a settings file nor /R.
QStringList HandOverArguments(const QStringList& arguments, const QString& settingsFile,
                              const QString& activationToken = {});
// The activation token in handed arguments; empty when there is none.
QString HandedActivationToken(const QStringList& handed);
inline constexpr QLatin1String ActivationTokenEntry{"--activation-token="};

}  // namespace co2

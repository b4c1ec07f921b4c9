#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace co2 {

// One running program per settings file. The first start on a file holds a
// lock beside it ("<file>.lock") and, with a window, listens on a local
// socket named after the file; a later start on the same file hands its
// arguments over and ends, so two windows never read one sensor and race
// to write one file. Different files run side by side.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& settingsFile, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock; a lock left by a program that has gone (a crash) is
    // taken over. False while another running program holds it.
    bool tryHold();
    // The process that holds the lock when tryHold or moveTo failed; 0 when unknown.
    qint64 holderProcessId() const;
    // Listens for later starts on the same file (after tryHold).
    bool listen();
    // The program switches to another settings file (a dropped one): holds
    // that file instead, and listens under its name when it listened. False,
    // with the old file still held, while another running program holds it.
    bool moveTo(const QString& settingsFile);

    // A later start: hands the arguments to the program holding the file.
    // True once that program has taken them; false when none answers within
    // the time (a program without a window, or one that hangs).
    static bool handOver(const QString& settingsFile, const QStringList& arguments, int timeoutMs = 5000);

    // The lock file and the local socket's name for a settings file.
    static QString lockFileName(const QString& settingsFile);
    static QString serverName(const QString& settingsFile);

signals:
    // A later start on the same file handed these arguments over.
    void argumentsReceived(const QStringList& arguments);

private:
    void takeConnection();
    void readArguments(QLocalSocket* socket);
    static std::unique_ptr<QLockFile> makeLock(const QString& settingsFile);

    qint64 m_refusedBy = 0;
    QString m_settingsFile;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

// What a later start hands over: the settings file it would use (when the
// arguments name one) and its other switches, so that relative names mean
// what they meant where it was started.
QStringList HandOverArguments(const QStringList& arguments, const QString& settingsFile);

}  // namespace co2

#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "core/date_pattern.h"
#include "core/sensor_frame.h"
#include "log/csv_file.h"
#include "log/log_buffer.h"

namespace co2 {

class Clock;
class UserLocale;
struct ReadingState;

// What the log reads from the session around it, at the moment of use.
class LogEnvironment {
public:
    virtual ~LogEnvironment() = default;
    // The most data lines kept in reading mode; below 1 counts as 1.
    virtual int maxRecords() const = 0;
    // The option dialog's Celsius box: the header's temperature unit.
    virtual bool celsiusBox() const = 0;
    // The date format in effect since the input was last started.
    virtual QString dateFormat() const = 0;
    // From "/S[n]": above 0 the scheduled save is on and thins by it.
    virtual int scheduledSaveFactor() const = 0;
    // The save folder (may be empty) and the settings file's folder.
    virtual QString saveFolder() const = 0;
    virtual void setSaveFolder(const QString& folder) = 0;
    virtual QString settingsFolder() const = 0;
    // Called before a save writes into the folder: the place to make it.
    virtual void prepareSaveFolder(const QString& folder) { (void)folder; }
    // A scheduled save at midnight or at the RAW size wrote nothing; told
    // once until a save succeeds again, while the log is kept and the save
    // tried again.
    virtual void scheduledSaveFailed(const QString& path, const QString& reason)
    {
        (void)path;
        (void)reason;
    }
    // For the RAW extras of a saved file.
    virtual QString deviceLabel() const = 0;
    virtual XorTable xorTable() const = 0;
};

// Who shows the log: told of every change, in order.
class LogObserver {
public:
    virtual ~LogObserver() = default;
    virtual void logReset(const QString& header) = 0;
    virtual void lineAppended(const QString& line) = 0;
    virtual void oldestLinesRemoved(int count) = 0;
    virtual void captionChanged(const QString& caption) = 0;
    // The first humidity came into a log whose header had no column for it.
    virtual void headerChanged(const QString& header) { (void)header; }
};

// A RAW log is saved and restarted at this many lines, header included.
inline constexpr int RawSaveLineCount = 19440;
// The most data lines a RAW log keeps when it is not saved (no "/S", or
// the save failed); beyond, the oldest go first. Frames can come far faster
// than readings, so without a bound a fast or hostile relay fills memory.
inline constexpr int RawMaxDataLines = 20000;
// A scheduled save tries the plain name, then " (2)" up to this number.
inline constexpr int ScheduledSaveNames = 999;

// Why a scheduled save wrote nothing: the file it meant, and the reason.
struct SaveFailure {
    QString path;
    QString reason;
};

// The in-memory log: its lines, its mode, its resets and the scheduled save.
// No widgets: the logging window observes it.
class ReportLog {
public:
    // Starts as a reset log: the header and nothing else.
    ReportLog(ReadingState& reading, const Clock& clock, const UserLocale& locale, LogEnvironment& environment);

    void setObserver(LogObserver* observer) { m_observer = observer; }

    bool RawMode() const { return m_rawMode; }
    // Switching the mode restarts the log, so the header fits the lines.
    void setRawMode(bool on);

    void ResetLog();
    void AppendRawLine(const SensorFrame& asReceived);
    void AppendReadingLine();
    void TrimLog();

    // The whole log, every line followed by CR LF.
    QString text() const { return m_lines.text(); }
    QString ThinLog(int n) const { return m_lines.thinned(n); }
    QString MagicTableLine() const;
    const LogBuffer& lines() const { return m_lines; }
    const ReadingState& reading() const { return m_reading; }
    QString caption() const { return m_caption; }

    // Writes the log without asking; time and the sign of `factor` name the
    // file (negative: date and time; else the day before), its magnitude
    // thins. It never replaces a file: a name in use gets " (2)", " (3)" ...
    // Resets the log after a good write; a failed one changes nothing. A
    // log without data lines writes nothing and counts as saved. Returns
    // false only when the log could not be written.
    bool ScheduledSave(const QDateTime& time, int factor);
    // The file the last scheduled save wrote; empty before the first.
    QString lastSavedPath() const { return m_lastSavedPath; }
    // Why the last scheduled save wrote nothing; empty once one succeeds.
    const std::optional<SaveFailure>& lastSaveFailure() const { return m_lastSaveFailure; }
    // A midnight save failed and is tried again at each reading.
    bool midnightSavePending() const { return m_midnightPending.has_value(); }

    // The bytes a save writes for the given text: RAW extras in RAW mode.
    QByteArray csvBytes(const QString& text) const;
    // The bytes a save of the log thinned to every n-th line writes (the
    // whole log for n < 2), made straight from the log's own bytes.
    QByteArray csvBytesOfLog(int n) const;

private:
    void appendLine(const QString& line);
    std::optional<RawExtras> rawExtras() const;
    void setCaption(const QString& caption);
    // A save at a trigger: a failure is told to the environment once.
    bool triggeredSave(const QDateTime& time, int factor);

    ReadingState& m_reading;
    const Clock& m_clock;
    const UserLocale& m_locale;
    LogEnvironment& m_env;
    LogObserver* m_observer = nullptr;
    LogBuffer m_lines;
    bool m_rawMode = false;
    QString m_caption;
    // The day whose first reading closed the previous day's file: the
    // midnight save runs once per night however fast readings come.
    QDate m_midnightSavedOn;
    // The reading that should have closed the day, while its save fails:
    // the next readings try again under that day's name.
    std::optional<QDateTime> m_midnightPending;
    QString m_lastSavedPath;
    std::optional<SaveFailure> m_lastSaveFailure;
    bool m_saveFailureTold = false;
    KeptDatePattern m_stamps{KeptDatePattern::Kind::ForStamps};
};

}  // namespace co2

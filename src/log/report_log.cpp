#include "log/report_log.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <limits>

#include "core/clock.h"
#include "core/reading_state.h"
#include "core/user_locale.h"
#include "log/csv_file.h"
#include "log/log_lines.h"

namespace co2 {

namespace {

// The first 30 seconds of a day (1/2880 of it): a reading in this window
// closes the previous day's file.
inline constexpr int MidnightWindowMs = 30 * 1000;
// A day's file needs more readings than this since the last reset, so the
// readings that follow within the same window do not save again.
inline constexpr int MidnightMinimumCount = 10;

}  // namespace

ReportLog::ReportLog(ReadingState& reading, const Clock& clock, const UserLocale& locale, LogEnvironment& environment)
    : m_reading(reading), m_clock(clock), m_locale(locale), m_env(environment)
{
    ResetLog();
}

void ReportLog::setRawMode(bool on)
{
    m_rawMode = on;
    ResetLog();
}

void ReportLog::ResetLog()
{
    const QString header = m_rawMode ? QString::fromLatin1(RawHeader)
                                     : ReadingHeader(m_env.celsiusBox(), !m_reading.HumidityText.isEmpty());
    m_lines.reset(header);
    setCaption(QString::fromLatin1(CaptionEmpty));
    if (m_observer)
        m_observer->logReset(header);
    m_reading.resetStatistics();
}

void ReportLog::appendLine(const QString& line)
{
    m_lines.append(line);
    if (m_observer)
        m_observer->lineAppended(line);
    setCaption(CaptionWithCount(m_lines.lineCount() - 1));
}

void ReportLog::setCaption(const QString& caption)
{
    m_caption = caption;
    if (m_observer)
        m_observer->captionChanged(caption);
}

void ReportLog::AppendRawLine(const SensorFrame& asReceived)
{
    try {
        const QString line = RawLine(asReceived, m_clock.now(), m_locale);
        m_lines.append(line);
        if (m_observer)
            m_observer->lineAppended(line);
    } catch (const std::exception&) {
        // Out of memory: start afresh rather than hold a log in doubt.
        ResetLog();
        return;
    }
    const int factor = m_env.scheduledSaveFactor();
    if (factor > 0 && m_lines.lineCount() >= RawSaveLineCount && triggeredSave(m_clock.now(), -factor))
        return;
    // Not saved: held at its bound, the caption saying that lines go.
    try {
        const bool dropping = m_lines.dataLineCount() > RawMaxDataLines;
        if (dropping) {
            const int removed = m_lines.trim(RawMaxDataLines);
            if (m_observer)
                m_observer->oldestLinesRemoved(removed);
        }
        QString caption = CaptionWithCount(m_lines.dataLineCount());
        if (dropping)
            caption += OldestDroppedNote(m_locale.isJapanese());
        setCaption(caption);
    } catch (const std::exception&) {
        ResetLog();
    }
}

void ReportLog::AppendReadingLine()
{
    if (m_rawMode || m_reading.TempText.isEmpty())
        return;  // nothing is logged while no temperature is known
    const QString line = ReadingLine(m_reading, m_stamps.of(m_env.dateFormat()), m_locale);

    // Checked before the append, so that after the save the new log starts
    // with this reading. A failed one is tried again at every reading after
    // it, not only within the window, under the name of the day it closes.
    const int factor = m_env.scheduledSaveFactor();
    if (factor > 0
        && (m_midnightPending
            || (m_reading.Co2Time.time().msecsSinceStartOfDay() < MidnightWindowMs
                && m_reading.Co2Count > MidnightMinimumCount && m_reading.Co2Time.date() != m_midnightSavedOn))) {
        const QDateTime closing = m_midnightPending.value_or(m_reading.Co2Time);
        if (triggeredSave(closing, factor)) {
            m_midnightSavedOn = closing.date();
            m_midnightPending.reset();
        } else {
            m_midnightPending = closing;
        }
    }

    try {
        // The column comes with the first humidity; a log without one stays
        // as the model without humidity writes it.
        if (!m_reading.HumidityText.isEmpty() && !m_lines.line(0).endsWith(QLatin1String(HumidityColumn))) {
            const QString header = m_lines.line(0) + QLatin1String(HumidityColumn);
            m_lines.setHeader(header);
            if (m_observer)
                m_observer->headerChanged(header);
        }
        appendLine(line);
        if (m_lines.lineCount() > std::max(m_env.maxRecords(), 1) + 1)
            TrimLog();
    } catch (const std::exception&) {
        ResetLog();
    }
}

void ReportLog::TrimLog()
{
    const int removed = m_lines.trim(std::max(m_env.maxRecords(), 1));
    if (removed > 0 && m_observer)
        m_observer->oldestLinesRemoved(removed);
}

QString ReportLog::MagicTableLine() const
{
    return co2::MagicTableLine(m_env.xorTable());
}

QByteArray ReportLog::csvBytes(const QString& text) const
{
    return CsvBytesFromUtf8(text.toUtf8(), rawExtras());
}

QByteArray ReportLog::csvBytesOfLog(int n) const
{
    return CsvBytesFromUtf8(m_lines.thinnedBytes(n), rawExtras());
}

std::optional<RawExtras> ReportLog::rawExtras() const
{
    if (!m_rawMode)
        return std::nullopt;
    return RawExtras{MagicTableLine(), m_env.deviceLabel()};
}

bool ReportLog::ScheduledSave(const QDateTime& time, int factor)
{
    if (m_lines.dataLineCount() == 0)
        return true;  // a file of a header alone would only hide the last good one
    const QString folder = SaveFolderPath(m_env.saveFolder(), m_env.settingsFolder());
    if (folder.isEmpty()) {
        // No folder known: never guess one.
        m_lastSaveFailure = SaveFailure{QString(), QStringLiteral("no folder to save in")};
        return false;
    }
    m_env.prepareSaveFolder(folder);
    const QString path = factor < 0 ? DateTimeFileName(folder, time, m_locale) : DailyFileName(folder, time, m_locale);
    const long long n = std::llabs(static_cast<long long>(factor));
    const QByteArray bytes = csvBytesOfLog(int(std::min<long long>(n, std::numeric_limits<int>::max())));
    // Another save of this run in the same minute, a restart, or a second
    // program on the folder may have written this name: take a free one.
    QString reason;
    const QString written = WriteNewFileAtomically([&](int attempt) { return NumberedFileName(path, attempt); },
                                                   ScheduledSaveNames, bytes, &reason);
    if (written.isEmpty()) {
        // The log is kept and saved at the next chance; the caller tells.
        m_lastSaveFailure = SaveFailure{path, reason};
        return false;
    }
    m_lastSavedPath = written;
    m_lastSaveFailure.reset();
    m_saveFailureTold = false;
    ResetLog();
    return true;
}

bool ReportLog::triggeredSave(const QDateTime& time, int factor)
{
    if (ScheduledSave(time, factor))
        return true;
    if (!m_saveFailureTold) {
        m_saveFailureTold = true;
        const SaveFailure failure = m_lastSaveFailure.value_or(SaveFailure{m_env.saveFolder(), QString()});
        m_env.scheduledSaveFailed(failure.path, failure.reason);
    }
    return false;
}

}  // namespace co2

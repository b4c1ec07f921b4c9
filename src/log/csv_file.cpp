/*
 * Builds the bytes of a saved log and the path it is saved under; nothing here opens a file.
 * SaveFolderPath comes first, because the name builders join folder and name without adding a
 * separator.
 */
#include "log/csv_file.h"

#include <QFileInfo>

#include "core/date_pattern.h"

namespace co2 {

QByteArray CsvBytes(const QString& text, const std::optional<RawExtras>& raw)
{
    return CsvBytesFromUtf8(text.toUtf8(), raw);
}

QByteArray CsvBytesFromUtf8(QByteArray text, const std::optional<RawExtras>& raw)
{
    // The label gets its line end from the append below; without extras, that append leaves an
    // empty line after the text's last CR LF.
    if (raw)
        text += (raw->magicTableLine + QStringLiteral("\r\n") + raw->deviceLabel).toUtf8();
    text += "\r\n";
    return text;
}

QString SaveFolderPath(const QString& saveFolder, const QString& settingsFolder)
{
    // Both empty must stay empty: a lone "/" would name the root folder.
    const QString folder = saveFolder.isEmpty() ? settingsFolder : saveFolder;
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

QString DateTimeFileName(const QString& folder, const QDateTime& time, const UserLocale& locale)
{
    // The first "mm" is the month, the one after the hour the minutes.
    static const DatePattern name(QStringLiteral("yyyy-mm-dd hh-mm"));
    return folder + name.format(time, locale) + QStringLiteral(".csv");
}

QString DailyFileName(const QString& folder, const QDateTime& time, const UserLocale& locale)
{
    static const DatePattern name(QStringLiteral("yyyy-mm-dd"));
    // A time of 2024-03-01 00:00 gives "2024-02-29.csv".
    return folder + name.format(time.addDays(-1), locale) + QStringLiteral(".csv");
}

QString NumberedFileName(const QString& path, int n)
{
    if (n < 2)
        return path;
    const QString suffix = QStringLiteral(" (%1)").arg(n);
    const QString extension = QStringLiteral(".csv");
    if (path.endsWith(extension))
        return path.chopped(extension.size()) + suffix + extension;
    // Without ".csv" at the end the number goes last: "log.txt" with 3 gives "log.txt (3)".
    return path + suffix;
}

QString WithCsvExtension(const QString& fileName)
{
    // Looking at the last path part alone keeps the dot in "/logs.d/data" from passing for an
    // extension.
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // No dot at all, or the dot is the last character: no extension to keep.
    if (dot < 0 || dot == name.size() - 1)
        return fileName + QStringLiteral(".csv");
    return fileName;
}

}  // namespace co2

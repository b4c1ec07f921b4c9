#include "settings/autostart_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/atomic_file.h"
#include "core/visible_text.h"
#include "settings/settings_location.h"

namespace co2 {

namespace {

// One Exec argument, quoted as the desktop entry rules ask, then escaped as
// any string value of the file is (so a backslash ends up doubled twice).
QString execArgument(const QString& text)
{
    QString quoted = QStringLiteral("\"");
    // The quoting pass: a$b becomes a\$b. A percent sign is doubled because Exec takes a single
    // one as the start of a field code, so 50% becomes 50%%.
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // Runs last, over the backslashes added above as well: a\$b ends as a\\$b, and one backslash
    // in a path ends as four.
    return quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}

}  // namespace

QString AutostartFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The standard takes only absolute paths; anything else means the default.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

QString AutostartFilePath()
{
    return AutostartFolder() + QStringLiteral("/co2monitor.desktop");
}

QString UnnameablePathReason(const QString& path)
{
    for (const char32_t c : path.toUcs4()) {
        if (IsControlCharacter(c))
            return QStringLiteral("the path %1 holds a control character (U+%2), which a desktop entry cannot carry")
                .arg(VisibleText(path), QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper());
    }
    // A file name read from bytes that are not UTF-8 has U+FFFD in their
    // place; only a file that really has that name may be named so.
    if (IsLossyFileName(path))
        return QStringLiteral("the path %1 holds bytes that are not UTF-8").arg(path);
    return {};
}

QByteArray AutostartFileBytes(const QString& program, const QString& settingsFile, QString* refusal)
{
    for (const QString& path : {program, settingsFile}) {
        const QString reason = UnnameablePathReason(path);
        if (!reason.isEmpty()) {
            if (refusal)
                *refusal = reason;
            return {};
        }
    }
    QString exec = execArgument(program);
    if (!settingsFile.isEmpty())
        exec += QLatin1Char(' ') + execArgument(settingsFile);
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=CO2 monitor\n"
                                        "Comment=Shows the CO2 level of the room\n"
                                        "Exec=%1\n"
                                        "Icon=co2monitor\n"
                                        "Terminal=false\n"
                                        "Categories=Utility;\n")
                             .arg(exec);
    return text.toUtf8();
}

bool AutostartFileExists()
{
    return QFileInfo::exists(AutostartFilePath());
}

bool SetAutostart(bool on, const QString& program, const QString& settingsFile, QString& error)
{
    const QString path = AutostartFilePath();
    if (!on) {
        QFile file(path);
        if (!file.exists() || file.remove())
            return true;
        error = file.errorString();
        return false;
    }
    const QByteArray bytes = AutostartFileBytes(program, settingsFile, &error);
    if (bytes.isEmpty())
        return false;
    if (!QDir().mkpath(AutostartFolder())) {
        error = QStringLiteral("cannot make the folder");
        return false;
    }
    if (WriteFileAtomically(path, bytes))
        return true;
    error = QStringLiteral("cannot write the file");
    return false;
}

}  // namespace co2

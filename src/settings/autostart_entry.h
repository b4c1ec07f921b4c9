#pragma once

#include <QByteArray>
#include <QString>

namespace co2 {

// Start at login by the desktop's own standard (XDG Autostart): a desktop
// entry in $XDG_CONFIG_HOME/autostart, ~/.config/autostart by default.
QString AutostartFolder();
QString AutostartFilePath();

// Why a path cannot be named faithfully on an Exec line: a control
// character (a line break, a tab, ESC ...; the Desktop Entry rules allow
// none in a string value), or bytes that were not UTF-8 and were read as
// U+FFFD, so that the entry would name another file. Empty when it can be.
QString UnnameablePathReason(const QString& path);

// The entry's bytes: the program started with the settings file given.
// Empty for a path that cannot be named faithfully (see above), with the
// reason in `refusal` when given.
QByteArray AutostartFileBytes(const QString& program, const QString& settingsFile, QString* refusal = nullptr);

bool AutostartFileExists();

// Writes or removes the entry. False, with the reason in `error`, when the
// folder cannot be made or written.
bool SetAutostart(bool on, const QString& program, const QString& settingsFile, QString& error);

}  // namespace co2

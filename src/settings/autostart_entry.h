#pragma once

#include <QByteArray>
#include <QString>

namespace co2 {

// Start at login by the desktop's own standard (XDG Autostart): a desktop
// entry in $XDG_CONFIG_HOME/autostart, ~/.config/autostart by default.
QString AutostartFolder();
QString AutostartFilePath();

// The entry's bytes: the program started with the settings file given.
// Empty for a path that no Exec line can carry (a line break in it).
QByteArray AutostartFileBytes(const QString& program, const QString& settingsFile);

bool AutostartFileExists();

// Writes or removes the entry. False, with the reason in `error`, when the
// folder cannot be made or written.
bool SetAutostart(bool on, const QString& program, const QString& settingsFile, QString& error);

}  // namespace co2

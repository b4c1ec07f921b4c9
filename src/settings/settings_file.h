#pragma once

#include <QString>

#include "settings/placed_window.h"
#include "settings/profile_encoding.h"
#include "settings/settings.h"

namespace co2 {

class ProfileFile;
class UserLocale;

// A stored top or left that means "never placed: centre the window".
inline constexpr int NeverPlaced = 2147483647;
// The widest [Notify] Hysteresis and the longest RepeatMinutes (a day) read.
inline constexpr int MaxNoticeHysteresis = 10000;
inline constexpr int MaxNoticeRepeatMinutes = 24 * 60;

// What LoadSettings found at the path.
enum class SettingsLoad {
    Loaded,       // read, or created empty at a first start
    NotCreated,   // missing, and it could not be created (full disk, bad name)
    Unreadable,   // something is there that cannot be read (a folder, a named
                  // pipe, a dangling link, a file over the size limit); it is
                  // neither used nor replaced, which the user should learn
    Undecodable,  // read as far as its bytes make text in its encoding, but
                  // never written, so changes will not be kept
};

// The code page that a file without a mark that is not UTF-8 is read and
// written in: CP932 for a Japanese user, CP1252 for everyone else.
LegacyCodePage LegacyCodePageFor(const UserLocale& locale);

// Whether something is at the path that LoadSettings could not read (another
// user's file, a folder, a named pipe, a broken link, a file over 1 MiB).
bool SettingsFileUnreadable(const QString& path);

// Reads every setting of the settings file into the record and applies it,
// in a fixed order: window states and places go to `windows` as they are
// read. A file that does not exist is first created holding only the
// UTF-16LE byte-order mark, so that the whole file is written in UTF-16LE.
// Missing or unreadable keys take their defaults, and so does every setting
// when there is no file to read: the program then runs as on an empty file
// (USB input, sensor 1 ...), never on the record's initial values. Never throws.
SettingsLoad LoadSettings(Settings& settings, const QString& settingsFile, const UserLocale& locale,
                          const SettingsWindows& windows = {});

// Reads only the [MQTT], [Metrics] and [Web] sections of the settings file into the
// record, as each opening of the ports does when no load came before it.
// No file, or one that cannot be read: their defaults, that is no output.
void LoadOutputSections(Settings& settings, const QString& settingsFile, const UserLocale& locale);

// The reading and applying of LoadSettings, from a profile already in memory;
// an empty profile gives every setting its default. `settingsFile` names the
// folder that the save folder defaults to.
void ApplySettings(Settings& settings, const ProfileFile& profile, const QString& settingsFile,
                   const UserLocale& locale, const SettingsWindows& windows = {});

// Writes every setting into the settings file, keys in a fixed order, and
// replaces the file once, atomically, so that a failure leaves the old file
// whole. `titleBase` is stored as the version that wrote the file. A key
// whose text cannot stand on one line, or cannot be put in the file's
// encoding, is left out and the others written. Numbers with decimals are
// written with a decimal point. False when the file could not be written or
// a key was left out; an existing file that cannot be read or decoded, or
// that would grow past the size the reader takes, is not replaced. On
// failure `error`, when given, says why. Never throws.
bool SaveSettings(const Settings& settings, const QString& settingsFile, const QString& titleBase,
                  const UserLocale& locale, const SettingsWindows& windows = {}, QString* error = nullptr);

}  // namespace co2

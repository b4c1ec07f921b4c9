#pragma once

#include <QString>

#include "settings/placed_window.h"
#include "settings/settings.h"

namespace co2 {

class ProfileFile;
class UserLocale;

// A stored top or left that means "never placed: centre the window".
inline constexpr int NeverPlaced = 2147483647;

// Reads every setting of the settings file into the record and applies it,
// in a fixed order: window states and places go to `windows` as they are
// read. A file that does not exist is first created holding only the
// UTF-16LE byte-order mark, so that the whole file is written in UTF-16LE.
// Missing or unreadable keys take their defaults. False, with nothing
// changed, when the file can be neither created nor read. Never throws.
bool LoadSettings(Settings& settings, const QString& settingsFile, const UserLocale& locale,
                  const SettingsWindows& windows = {});

// Writes every setting into the settings file, keys in a fixed order, and
// replaces the file once, atomically, so that a failure leaves the old file
// whole. `titleBase` is stored as the version that wrote the file. A key
// whose text cannot stand on one line is left out and the others written.
// False when the file could not be written or a key was left out; an
// existing file that cannot be read is not replaced. Never throws.
// The reading and applying of LoadSettings, from a profile already in memory;
// an empty profile gives every setting its default. `settingsFile` names the
// folder that the save folder defaults to.
void ApplySettings(Settings& settings, const ProfileFile& profile, const QString& settingsFile,
                   const UserLocale& locale, const SettingsWindows& windows = {});

bool SaveSettings(const Settings& settings, const QString& settingsFile, const QString& titleBase,
                  const SettingsWindows& windows = {});

}  // namespace co2

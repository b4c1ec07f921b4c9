#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace co2 {

// What the program's arguments ask for, in the order the program applies it.
struct CommandLine {
    QStringList settingsFiles;        // every ".ini" argument, first to last
    bool showRawCheckBox = false;     // "/R"
    int scheduledSaveFactor = 0;      // "/S[n]"; 0 or less: no scheduled saving
    bool scheduledSaveGiven = false;  // a "/S" switch was there, even "/S0"
};

// The arguments that are not the program's own options: options ("-x",
// "--name") are never taken as files, nor is the address that follows
// "--relay-listen".
QStringList SettingsArguments(const QStringList& arguments);

// The settings-file and switch arguments; anything else is ignored. Options
// ("-x", "--name") are the program's own and never taken as files.
CommandLine ParseCommandLine(const QStringList& arguments);

// Applies the arguments first to last, each taking effect at once, so a
// settings file that cannot be used does not lose the switches before it.
// Each settings file is resolved beside the program (or its writable
// stand-in) and handed to loadSettings, which is also called once for the
// default file when none is named. settingsFile and scheduledSaveFactor are
// written as each argument is applied, so they hold even when loadSettings
// throws part of the way.
void ApplyCommandLine(const QStringList& arguments, const QString& programPath, QString& settingsFile,
                      int& scheduledSaveFactor, const std::function<void()>& loadSettings,
                      const std::function<void()>& showRawCheckBox);

// The settings file the arguments end on, resolved as ApplyCommandLine
// resolves it (the per-user copy made where needed), before anything is
// loaded. Throws SettingsLocationError.
QString SettingsFileOf(const QStringList& arguments, const QString& programPath);

// The program's own options, read before anything else starts.
struct ProgramOptions {
    bool help = false;
    bool version = false;
    std::optional<QString> simulate;     // "" for the drifting sensor, else a script
    bool simulateHumidity = false;       // the drifting sensor is the model with humidity
    QString error;                       // an option the program refuses to start with (unknown, or without its value)
    std::optional<QString> relayListen;  // the one address the relay server listens on
    bool headless = false;               // no window: a service fed by the settings file
};
ProgramOptions ParseProgramOptions(const QStringList& arguments);

// Which executable answers: the window program, or the service (which is
// also what the window program's --headless becomes).
enum class ProgramFront { Window, Service };
// What --help prints: the arguments that executable takes.
QString UsageText(ProgramFront front = ProgramFront::Window);
// What --version prints: the version, then copyright and licence.
QString VersionLines();

// "major.minor" with the minor number padded to two digits: 1.9 -> "1.09".
QString VersionText(int major = CO2_VERSION_MAJOR, int minor = CO2_VERSION_MINOR);
// "CO2 monitor Ver" followed by the version.
QString TitleBaseText();
// The caption naming the input after the program: "... (USB #1)"; no
// input: the program alone.
QString InputCaption(const QString& inputName);
// The input's name while the remote relay at host and port is the input.
QString RemoteInputName(const QString& host, int port);
QString RemoteInputCaption(const QString& host, int port);

}  // namespace co2

/*
 * Reads the argument list in two independent ways: ParseProgramOptions takes the words that begin
 * with a dash, while SettingsArguments strips these and leaves settings files and slash switches
 * to ParseCommandLine. Both sides measure an option with programOptionLength, so they agree on
 * whether the word after "--relay-listen" belongs to it. ApplyCommandLine then carries out the
 * second group in order through its callbacks. The rest builds the help, version and caption
 * texts.
 */
#include "session/command_line.h"

#include "settings/settings_location.h"

namespace co2 {

namespace {

const QLatin1String RelayListen("--relay-listen");

// "-h", "--name" and any other word that begins with a dash: an unknown
// short option is refused as an unknown long one is, never taken for a file.
bool isProgramOption(const QString& argument)
{
    // A lone "-" is too short to be an option; it passes on to ParseCommandLine, which ignores it
    // for its length.
    return argument.size() >= 2 && argument.startsWith(QLatin1Char('-'));
}

// How many arguments the program option at `i` takes up: two for an option
// whose value follows it as the next argument, one otherwise. A next
// argument that is itself an option is no value.
int programOptionLength(const QStringList& arguments, qsizetype i)
{
    // In "--relay-listen --headless" the second word is an option, so the length is 1 and
    // "--headless" is still read in its own right.
    if (arguments[i] == RelayListen && i + 1 < arguments.size() && !isProgramOption(arguments[i + 1]))
        return 2;
    return 1;
}

}  // namespace

QStringList SettingsArguments(const QStringList& arguments)
{
    QStringList rest;
    for (qsizetype i = 0; i < arguments.size();) {
        if (isProgramOption(arguments[i])) {
            // Steps over the option together with its value, so an address that happens to end in
            // ".ini" is not loaded as settings.
            i += programOptionLength(arguments, i);
            continue;
        }
        rest.append(arguments[i]);
        ++i;
    }
    return rest;
}

CommandLine ParseCommandLine(const QStringList& arguments)
{
    CommandLine result;
    for (const QString& argument : SettingsArguments(arguments)) {
        // Tested before the switches, because an absolute path such as "/srv/my.ini" also begins
        // with "/S" once in upper case.
        if (argument.toLower().endsWith(QLatin1String(".ini"))) {
            result.settingsFiles.append(argument);
            continue;
        }
        if (argument.size() < 2)
            continue;
        const QString upper = argument.toUpper();
        if (upper == QLatin1String("/R"))
            result.showRawCheckBox = true;
        if (upper.startsWith(QLatin1String("/S"))) {
            bool ok = false;
            // "/S5" gives 5 and "/S0" gives 0, while "/S" alone or "/Sx" has no readable number
            // and gives 1. A later switch overrides an earlier one.
            const int factor = argument.mid(2).toInt(&ok);
            result.scheduledSaveFactor = ok ? factor : 1;
            result.scheduledSaveGiven = true;
        }
    }
    return result;
}

void ApplyCommandLine(const QStringList& arguments, const QString& programPath, QString& settingsFile,
                      int& scheduledSaveFactor, const std::function<void()>& loadSettings,
                      const std::function<void()>& showRawCheckBox)
{
    // The defaults are written before anything can fail, so both outputs are set even if the first
    // argument throws.
    scheduledSaveFactor = 0;
    settingsFile = ResolveSettingsFileName(QString(), programPath);
    bool settingsFileGiven = false;
    // The options are stripped from the whole list first, since a word parsed alone no longer
    // shows that it followed "--relay-listen". Parsing one argument at a time then keeps files and
    // switches in the order given.
    for (const QString& argument : SettingsArguments(arguments)) {
        const CommandLine one = ParseCommandLine({argument});
        for (const QString& file : one.settingsFiles) {
            settingsFileGiven = true;
            RequireFolderOf(file);
            // loadSettings takes no argument, so the resolved name must be in settingsFile before
            // the call. If a step before the assignment throws, settingsFile keeps its previous
            // value.
            settingsFile = ResolveSettingsFileName(RedirectToWritableFolder(file, programPath), programPath);
            loadSettings();
        }
        // This callback may be left empty, as SettingsFileOf does; loadSettings is called without
        // a test and must be set.
        if (one.showRawCheckBox && showRawCheckBox)
            showRawCheckBox();
        // The flag, not the number, decides: after "/S5" a "/S0" must still bring the factor back
        // to 0.
        if (one.scheduledSaveGiven)
            scheduledSaveFactor = one.scheduledSaveFactor;
    }
    // The default file is loaded last, after the switches have taken effect.
    if (!settingsFileGiven)
        loadSettings();
}

QString SettingsFileOf(const QStringList& arguments, const QString& programPath)
{
    QString settingsFile;
    int factor = 0;
    // Runs the same steps with a loader that does nothing, so the name comes out by the same
    // rules; the save factor is dropped.
    ApplyCommandLine(arguments, programPath, settingsFile, factor, [] {}, {});
    return settingsFile;
}

ProgramOptions ParseProgramOptions(const QStringList& arguments)
{
    ProgramOptions options;
    // The first refusal is the one told.
    const auto refuse = [&options](const QString& error) {
        if (options.error.isEmpty())
            options.error = error;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Settings files and slash switches are left to ParseCommandLine and raise no error here.
        if (!isProgramOption(argument))
            continue;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            options.help = true;
        else if (argument == QLatin1String("--version"))
            options.version = true;
        else if (argument == QLatin1String("--headless"))
            options.headless = true;
        else if (argument == QLatin1String("--simulate")) {
            // An empty string inside the optional still counts as set: it asks for the simulated
            // sensor without a script, unlike an optional with no value.
            options.simulate = QString();
            options.simulateHumidity = false;  // the last of the three wins
        } else if (argument == QLatin1String("--simulate-humidity")) {
            options.simulate = QString();
            options.simulateHumidity = true;
        } else if (argument.startsWith(QLatin1String("--simulate="))) {
            // sizeof counts the closing zero, so 12 - 1 skips the 11 characters of "--simulate=".
            options.simulate = argument.mid(int(sizeof("--simulate=")) - 1);
            options.simulateHumidity = false;
            // An empty name is a script name gone missing (an unset shell
            // variable, say), not a wish for the drifting sensor.
            if (options.simulate->isEmpty())
                refuse(QStringLiteral("--simulate= names no script file"));
        } else if (argument.startsWith(QLatin1String("--relay-listen=")))
            options.relayListen = argument.mid(int(sizeof("--relay-listen=")) - 1);
        else if (argument == RelayListen) {
            // Without its address the relay would listen on every address,
            // the very thing the option is there to prevent.
            if (programOptionLength(arguments, i) == 2)
                options.relayListen = arguments[++i];
            else
                refuse(QStringLiteral("--relay-listen needs an address"));
        } else {
            refuse(QStringLiteral("unknown option: ") + argument);
        }
    }
    // A refused command line asks for no simulation, wherever the bad option stood. The other
    // options keep what was read, so help and version can still be seen beside an error.
    if (!options.error.isEmpty()) {
        options.simulate.reset();
        options.simulateHumidity = false;
    }
    return options;
}

QString UsageText(ProgramFront front)
{
    // One line per argument either program takes; the service has no
    // window, so no RAW box, and it is what --headless starts.
    const bool window = front == ProgramFront::Window;
    // The text is put together from top to bottom, with the lines for the window program slipped
    // in between the shared ones; moving a block changes the printed order.
    QString text = window ? QStringLiteral("Usage: co2monitor [options] [settings.ini] [/R] [/S[n]]\n"
                                           "\n"
                                           "Shows the CO2 concentration measured by a USB CO2 sensor.\n")
                          : QStringLiteral("Usage: co2monitor-service [options] [settings.ini] [/S[n]]\n"
                                           "\n"
                                           "Reads a USB CO2 sensor without a window, as a service: the log, its\n"
                                           "scheduled save and the relay run as in the window; messages go to\n"
                                           "stderr, SIGTERM stops, SIGHUP reads the settings file again.\n");
    text += QStringLiteral("\n"
                           "  settings.ini      use this settings file; a bare name is a file in\n"
                           "                    ~/.config/co2monitor/ (or $XDG_CONFIG_HOME/co2monitor/),\n"
                           "                    or beside the program when it runs from a folder it\n"
                           "                    can write, such as its build folder\n");
    if (window)
        text += QStringLiteral("  /R                show the RAW check box in the logging window\n");
    text += QStringLiteral("  /S[n]             save the log automatically after midnight and at\n"
                           "                    exit, keeping every n-th line (default 1)\n"
                           "  --simulate        use a simulated sensor instead of a real one\n"
                           "  --simulate=FILE   use a simulated sensor that plays the script FILE\n"
                           "  --simulate-humidity\n"
                           "                    use a simulated sensor of the model with humidity\n"
                           "  --relay-listen=ADDRESS, --relay-listen ADDRESS\n"
                           "                    relay only on this local address (default: every address)\n");
    if (window)
        text += QStringLiteral("  --headless        run without a window or display, as a service:\n"
                               "                    messages go to stderr, SIGTERM stops, SIGHUP reloads\n");
    text += QStringLiteral("  --version         print the version and exit\n"
                           "  --help            print this help and exit\n");
    return text;
}

QString VersionLines()
{
    return QStringLiteral("co2monitor %1\n"
                          "Copyright (C) 2026 the co2monitor developers\n"
                          "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
                          "This is free software: you are free to change and redistribute it.\n"
                          "There is NO WARRANTY, to the extent permitted by law.\n")
        .arg(VersionText());
}

QString VersionText(int major, int minor)
{
    // Two digits is the least width, not a limit: minor 5 becomes "05", while 12 and 123 stay as
    // they are.
    return QStringLiteral("%1.%2").arg(major).arg(minor, 2, 10, QLatin1Char('0'));
}

QString TitleBaseText()
{
    return QStringLiteral("CO2 monitor Ver") + VersionText();
}

QString InputCaption(const QString& inputName)
{
    // arg() belongs to the bracketed literal alone and runs before the joining, so the title is
    // never searched for place markers.
    return inputName.isEmpty() ? TitleBaseText() : TitleBaseText() + QStringLiteral(" (%1)").arg(inputName);
}

QString RemoteInputName(const QString& host, int port)
{
    return QStringLiteral("%1 : %2").arg(host).arg(port);
}

QString RemoteInputCaption(const QString& host, int port)
{
    // With version 1.9, host "den" and port 5000 give "CO2 monitor Ver1.09 (den : 5000)".
    return InputCaption(RemoteInputName(host, port));
}

}  // namespace co2

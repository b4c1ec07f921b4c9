// Any arguments: the input split at NUL bytes into arguments, read as the
// program reads them.

#include <QStringList>

#include "fuzz_support.h"
#include "session/command_line.h"

using namespace co2;
using co2::fuzz::Fail;

// Cuts the input into arguments, hands the same list to ParseCommandLine, SettingsArguments and
// ParseProgramOptions, and checks what each returns against that list, so that nothing comes out
// that was not put in. A broken property ends in Fail, which aborts; returning 0 lets libFuzzer go
// on to the next input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QStringList arguments;
    // Empty pieces are kept: the bytes of "a", two NULs and "b" give three arguments, the middle
    // one empty, and an empty input gives one empty argument.
    for (const QByteArray& piece :
         QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).split('\0'))
        arguments.append(QString::fromLocal8Bit(piece));

    const CommandLine line = ParseCommandLine(arguments);
    const QStringList settingsArguments = SettingsArguments(arguments);
    for (const QString& file : line.settingsFiles) {
        if (!settingsArguments.contains(file) || !file.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive))
            Fail("a settings file that was no \".ini\" argument:", file);
    }
    for (const QString& argument : settingsArguments) {
        if (argument.startsWith(QLatin1String("--")))
            Fail("an option taken as a settings argument:", argument);
    }
    const ProgramOptions options = ParseProgramOptions(arguments);
    // Just the joined form is looked for: the name "a.txt" needs the argument "--simulate=a.txt".
    // An empty name is not checked.
    if (options.simulate && !options.simulate->isEmpty()
        && !arguments.contains(QStringLiteral("--simulate=") + *options.simulate))
        Fail("a script name that was not given:", *options.simulate);
    if (options.relayListen) {
        // The address may also be the argument after "--relay-listen". The loop looks back one
        // place, so it starts at 1 and does nothing for fewer than two arguments.
        bool spaceForm = false;
        for (qsizetype i = 1; i < arguments.size(); ++i)
            spaceForm = spaceForm
                        || (arguments[i - 1] == QLatin1String("--relay-listen")
                            && arguments[i] == *options.relayListen);
        if (!spaceForm && !arguments.contains(QStringLiteral("--relay-listen=") + *options.relayListen))
            Fail("a relay address that was not given:", *options.relayListen);
    }
    // Every "--" argument is either one of the program's options or refused:
    // none is dropped without a word.
    if (options.error.isEmpty()) {
        static const QStringList known = {QStringLiteral("--help"), QStringLiteral("--version"),
                                          QStringLiteral("--headless"), QStringLiteral("--simulate"),
                                          QStringLiteral("--relay-listen")};
        for (const QString& argument : arguments) {
            // The "=" belongs to the prefixes, so "--simulated" counts as unknown, and so does a
            // bare "--".
            if (argument.startsWith(QLatin1String("--")) && !known.contains(argument)
                && !argument.startsWith(QLatin1String("--simulate="))
                && !argument.startsWith(QLatin1String("--relay-listen=")))
                Fail("an unknown option accepted:", argument);
        }
    }
    return 0;
}

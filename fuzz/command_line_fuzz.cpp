// Any arguments: the input split at NUL bytes into arguments, read as the
// program reads them.

#include <QStringList>

#include "app/command_line.h"
#include "fuzz_support.h"

using namespace co2;
using co2::fuzz::Fail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QStringList arguments;
    for (const QByteArray& piece : QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).split('\0'))
        arguments.append(QString::fromLocal8Bit(piece));

    const CommandLine line = ParseCommandLine(arguments);
    for (const QString& file : line.settingsFiles) {
        if (!arguments.contains(file) || !file.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive))
            Fail("a settings file that was no \".ini\" argument:", file);
    }
    const ProgramOptions options = ParseProgramOptions(arguments);
    if (options.simulate && !options.simulate->isEmpty()
        && !arguments.contains(QStringLiteral("--simulate=") + *options.simulate))
        Fail("a script name that was not given:", *options.simulate);
    return 0;
}

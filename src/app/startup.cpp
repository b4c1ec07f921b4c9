#include "app/startup.h"

#include <QTextStream>

#include "sensor/backend_factory.h"
#include "sensor/hid_backend.h"
#include "session/command_line.h"
#include "session/descriptor_reserve.h"

namespace co2 {

QStringList ProgramArguments(int argc, char** argv)
{
    QStringList list;
    for (int i = 1; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

Startup PrepareStartup(const QStringList& arguments, ProgramFront front)
{
    Startup startup;
    startup.arguments = arguments;
    const ProgramOptions options = ParseProgramOptions(arguments);
    if (options.help) {
        QTextStream(stdout) << UsageText(front);
        startup.exitStatus = 0;
        return startup;
    }
    if (options.version) {
        QTextStream(stdout) << VersionLines();
        startup.exitStatus = 0;
        return startup;
    }
    if (!options.error.isEmpty()) {
        QTextStream(stderr) << "co2monitor: " << options.error << "\n\n" << UsageText(front);
        startup.exitStatus = 2;
        return startup;
    }

    // A bad simulation script is refused before anything else starts.
    BackendOrError backend = MakeHidBackend(options.simulate);
    if (!backend.backend) {
        QTextStream(stderr) << "co2monitor: " << backend.error << "\n";
        startup.exitStatus = 2;
        return startup;
    }
    startup.backend = std::move(backend.backend);

    if (options.relayListen && !startup.relayListen.setAddress(*options.relayListen)) {
        QTextStream(stderr) << "co2monitor: not an address for --relay-listen: " << *options.relayListen << "\n";
        startup.exitStatus = 2;
        return startup;
    }

    RaiseDescriptorLimit();
    return startup;
}

}  // namespace co2

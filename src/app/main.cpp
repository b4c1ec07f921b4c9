#include <QHostAddress>
#include <QTextStream>

#include "app/headless_run.h"
#include "app/window_run.h"
#include "sensor/backend_factory.h"
#include "sensor/hid_backend.h"
#include "session/command_line.h"
#include "session/descriptor_reserve.h"

int main(int argc, char** argv)
{
    using namespace co2;

    const QStringList arguments = [&] {
        QStringList list;
        for (int i = 1; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    const ProgramOptions options = ParseProgramOptions(arguments);
    if (options.help) {
        QTextStream(stdout) << UsageText();
        return 0;
    }
    if (options.version) {
        QTextStream(stdout) << "co2monitor " << VersionText() << "\n";
        return 0;
    }

    if (!options.error.isEmpty()) {
        QTextStream(stderr) << "co2monitor: " << options.error << "\n\n" << UsageText();
        return 2;
    }

    // A bad simulation script is refused before anything else starts.
    BackendOrError backend = MakeHidBackend(options.simulate);
    if (!backend.backend) {
        QTextStream(stderr) << "co2monitor: " << backend.error << "\n";
        return 2;
    }

    QHostAddress relayListen(QHostAddress::Any);
    if (options.relayListen && !relayListen.setAddress(*options.relayListen)) {
        QTextStream(stderr) << "co2monitor: not an address for --relay-listen: " << *options.relayListen << "\n";
        return 2;
    }

    RaiseDescriptorLimit();
    if (options.headless)
        return RunHeadless(argc, argv, arguments, std::move(backend.backend), relayListen);

    return RunWindow(argc, argv, arguments, std::move(backend.backend), relayListen);
}

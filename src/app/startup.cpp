/*
 * Turns the raw command line into a Startup that carries either an exit status or what a front end
 * needs to run. PrepareStartup makes its checks in a fixed order, and the first that ends the
 * program sets exitStatus and returns. A caller must test exitStatus before using the backend,
 * which is still null after most early returns.
 */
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

QString NotUtf8ArgumentError(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray given(argv[i]);
        // Decoding and encoding again must give the same bytes: a lone 0xE9 comes back as EF BF BD
        // and is refused.
        if (QString::fromLocal8Bit(given).toLocal8Bit() == given)
            continue;
        // Shown as it was given: what is not plain ASCII as \xHH.
        QString shown;
        for (const char byte : given) {
            // Without this cast a signed char 0xE9 would be shown as \xffffffe9 instead of \xe9.
            const auto b = static_cast<unsigned char>(byte);
            shown += b >= 0x20 && b < 0x7F ? QString(QLatin1Char(char(b)))
                                           : QStringLiteral("\\x%1").arg(uint(b), 2, 16, QLatin1Char('0'));
        }
        return QStringLiteral("the argument \"%1\" is not UTF-8, so no file can be named by it faithfully; "
                              "rename the file")
            .arg(shown);
    }
    return {};
}

Startup PrepareStartup(int argc, char** argv, ProgramFront front)
{
    Startup startup;
    const QStringList arguments = ProgramArguments(argc, argv);
    startup.arguments = arguments;
    const ProgramOptions options = ParseProgramOptions(arguments);
    // Help and version come before the refusals, so either one exits with 0 even beside a bad
    // argument.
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
    // Reads argv again, because the decoded list no longer holds the original bytes.
    const QString notUtf8 = NotUtf8ArgumentError(argc, argv);
    if (!notUtf8.isEmpty()) {
        QTextStream(stderr) << "co2monitor: " << notUtf8 << "\n";
        startup.exitStatus = 2;
        return startup;
    }
    if (!options.error.isEmpty()) {
        QTextStream(stderr) << "co2monitor: " << options.error << "\n\n" << UsageText(front);
        startup.exitStatus = 2;
        return startup;
    }

    // A bad simulation script is refused before anything else starts.
    BackendOrError backend = MakeHidBackend(options.simulate, options.simulateHumidity);
    if (!backend.backend) {
        QTextStream(stderr) << "co2monitor: " << backend.error << "\n";
        startup.exitStatus = 2;
        return startup;
    }
    startup.backend = std::move(backend.backend);

    // Without the option relayListen stays at Any; setAddress takes numeric addresses only, so a
    // host name ends with status 2.
    if (options.relayListen && !startup.relayListen.setAddress(*options.relayListen)) {
        QTextStream(stderr) << "co2monitor: not an address for --relay-listen: " << *options.relayListen << "\n";
        startup.exitStatus = 2;
        return startup;
    }

    RaiseDescriptorLimit();
    return startup;
}

}  // namespace co2

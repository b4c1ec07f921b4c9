#include "app/headless_run.h"

#include <QCoreApplication>
#include <csignal>

#include "app/service_program.h"
#include "app/signal_bridge.h"
#include "core/clock.h"
#include "core/user_locale.h"
#include "sensor/hid_backend.h"
#include "service/headless_service.h"

namespace co2 {

int RunHeadless(int& argc, char** argv, const QStringList& arguments, std::unique_ptr<HidBackend> backend,
                const QHostAddress& relayListen)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("co2monitor"));

    SystemClock clock;
    SystemUserLocale locale;
    HeadlessSeams seams;
    seams.clock = &clock;
    seams.locale = &locale;
    seams.backend = std::move(backend);
    // The settings are looked up beside the window's executable, as they
    // were when one executable did both.
    seams.programPath = SiblingExecutable(QCoreApplication::applicationFilePath(), QLatin1String(WindowExecutableName));
    seams.arguments = arguments;
    seams.relayListenAddress = relayListen;
    HeadlessService service(std::move(seams));

    // A service manager stops with SIGTERM and asks for a reload with SIGHUP.
    SignalBridge signalBridge;
    QObject::connect(&signalBridge, &SignalBridge::terminationRequested, &service, [&service](int signalNumber) {
        if (signalNumber == SIGHUP)
            service.reload();
        else
            service.stop();
    });
    QObject::connect(&service, &HeadlessService::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QMetaObject::invokeMethod(&service, &HeadlessService::start, Qt::QueuedConnection);
    return app.exec();
}

}  // namespace co2

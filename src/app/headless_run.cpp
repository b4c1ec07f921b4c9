#include "app/headless_run.h"

#include <QCoreApplication>
#include <QTextStream>
#include <csignal>

#include "app/service_program.h"
#include "app/signal_bridge.h"
#include "core/clock.h"
#include "core/user_locale.h"
#include "sensor/hid_backend.h"
#include "service/headless_service.h"
#include "session/command_line.h"
#include "session/monitor_session.h"
#include "session/single_instance.h"
#include "settings/settings_location.h"

namespace co2 {

int RunHeadless(int& argc, char** argv, const QStringList& arguments, std::unique_ptr<HidBackend> backend,
                const QHostAddress& relayListen)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("co2monitor"));

    // Two programs on one settings file would both read the sensor and
    // overwrite each other's file at their stop: a service refuses.
    std::unique_ptr<SingleInstance> instance;
    try {
        const QString settingsFile = SettingsFileOf(arguments, QCoreApplication::applicationFilePath());
        instance = std::make_unique<SingleInstance>(settingsFile);
        if (!instance->tryHold()) {
            QTextStream(stderr) << "co2monitor: " << settingsFile
                                << " is in use by another running co2monitor (process " << instance->holderProcessId()
                                << "); stop that one or name another settings file\n";
            return 1;
        }
    } catch (const SettingsLocationError&) {
        // No file can be kept: the service says so when it starts.
    }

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
    seams.notifier = ServiceManagerNotifier::FromEnvironment();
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
    const int status = app.exec();
    // A service manager records the failure: the log or the settings were lost.
    return service.session().stopLostData() ? ExitStatusNotSaved : status;
}

}  // namespace co2

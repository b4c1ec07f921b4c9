#include "app/headless_run.h"

#include <QCoreApplication>
#include <csignal>

#include "app/service_program.h"
#include "app/signal_bridge.h"
#include "core/clock.h"
#include "core/user_locale.h"
#include "sensor/hid_backend.h"
#include "service/headless_service.h"
#include "session/command_line.h"
#include "session/journal_line.h"
#include "session/monitor_session.h"
#include "session/single_instance.h"
#include "settings/settings_location.h"

namespace co2 {

int RunHeadless(int& argc, char** argv, const QStringList& arguments, std::unique_ptr<HidBackend> backend,
                const QHostAddress& relayListen)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("co2monitor"));

    // The settings are looked up beside the window's executable, as they
    // were when one executable did both; the lock is the one beside the
    // file the window would read, whatever this executable is called.
    const QString programPath = SiblingExecutable(QCoreApplication::applicationFilePath(),
                                                  QLatin1String(WindowExecutableName));

    // Two programs on one settings file would both read the sensor and
    // overwrite each other's file at their stop: a service refuses, and
    // answers a window started on its file that it takes no hand-over.
    SingleInstance instance{QString()};
    try {
        const QString settingsFile = SettingsFileOf(arguments, programPath);
        instance.moveTo(settingsFile);
        if (instance.settingsFile().isEmpty()) {
            QString text = instance.refusalText();
            if (instance.heldByAnother())
                text += QStringLiteral("; stop that one or name another settings file");
            JournalLine(JournalPriority::Error, text);
            return 1;
        }
        if (!instance.takeOverNote().isEmpty())
            JournalLine(JournalPriority::Warning, instance.takeOverNote());
        if (!instance.listen(SingleInstance::LaterStarts::Refused))
            JournalLine(JournalPriority::Warning,
                        QStringLiteral("A window started on this settings file will not learn that it is in use: ")
                            + instance.listenError());
    } catch (const SettingsLocationError&) {
        // No file can be kept: the service says so when it starts.
    }

    SystemClock clock;
    SystemUserLocale locale;
    HeadlessSeams seams;
    seams.session.clock = &clock;
    seams.session.locale = &locale;
    seams.session.backend = std::move(backend);
    seams.session.programPath = programPath;
    seams.session.arguments = arguments;
    seams.session.relayListenAddress = relayListen;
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

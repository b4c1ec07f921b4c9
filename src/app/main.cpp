#include <QApplication>
#include <QTextStream>

#include "app/command_line.h"
#include "app/descriptor_reserve.h"
#include "app/form_main.h"
#include "app/headless_run.h"
#include "app/message_boxes.h"
#include "app/program.h"
#include "app/qt_translations.h"
#include "app/signal_bridge.h"
#include "app/work_area.h"
#include "core/clock.h"
#include "core/user_locale.h"
#include "sensor/backend_factory.h"
#include "sensor/hid_backend.h"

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

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("co2monitor"));
    // Closing the main window ends the program, not closing the last window.
    app.setQuitOnLastWindowClosed(false);

    SystemClock clock;
    SystemUserLocale locale;
    const QtTranslations toolkitTexts(locale);
    MessageBoxes boxes;
    ProgramSeams seams;
    seams.clock = &clock;
    seams.locale = &locale;
    seams.boxes = &boxes;
    seams.monitors = &SystemMonitorLayout();
    seams.backend = std::move(backend.backend);
    seams.programPath = QCoreApplication::applicationFilePath();
    seams.arguments = arguments;
    seams.relayListenAddress = relayListen;
    Program program(std::move(seams));

    // A terminated program still runs its orderly shutdown.
    SignalBridge signalBridge;
    QObject::connect(&signalBridge, &SignalBridge::terminationRequested, &program.formMain(),
                     &QWidget::close);

    // Quitting ends every running event loop, those of open modal boxes too.
    QObject::connect(&program.formMain(), &TFormMain::shutdownComplete, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    program.formMain().show();
    return app.exec();
}

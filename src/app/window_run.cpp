#include "app/window_run.h"

#include <QApplication>

#include "app/signal_bridge.h"
#include "core/clock.h"
#include "core/user_locale.h"
#include "sensor/hid_backend.h"
#include "window/form_main.h"
#include "window/message_boxes.h"
#include "window/program.h"
#include "window/qt_translations.h"
#include "window/work_area.h"

namespace co2 {

int RunWindow(int& argc, char** argv, const QStringList& arguments, std::unique_ptr<HidBackend> backend,
              const QHostAddress& relayListen)
{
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
    seams.backend = std::move(backend);
    seams.programPath = QCoreApplication::applicationFilePath();
    seams.arguments = arguments;
    seams.relayListenAddress = relayListen;
    Program program(std::move(seams));
    // A box asked for without an owner stands over the main window.
    boxes.setDefaultOwner(&program.formMain());

    // A terminated program still runs its orderly shutdown.
    SignalBridge signalBridge;
    QObject::connect(&signalBridge, &SignalBridge::terminationRequested, &program.formMain(), &TFormMain::exitProgram);

    // Quitting ends every running event loop, those of open modal boxes too.
    QObject::connect(&program.formMain(), &TFormMain::shutdownComplete, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    program.formMain().show();
    return app.exec();
}

}  // namespace co2

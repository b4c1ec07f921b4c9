#include "app/window_run.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "app/signal_bridge.h"
#include "core/clock.h"
#include "core/user_locale.h"
#include "notify/session_bus_gate.h"
#include "sensor/hid_backend.h"
#include "session/command_line.h"
#include "session/monitor_session.h"
#include "session/single_instance.h"
#include "settings/settings_location.h"
#include "window/form_main.h"
#include "window/message_boxes.h"
#include "window/program.h"
#include "window/qt_translations.h"
#include "window/work_area.h"

namespace co2 {

namespace {

const char* const NoDisplayAdvice = "; to run without a window, start it with --headless";

// Why the window cannot open, told before the toolkit would end the
// program with an abort: no display is named for the platform it will use.
std::optional<QString> MissingDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "xcb")
        return std::nullopt;  // the toolkit's own choice; a failure is caught below
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return std::nullopt;
    return QStringLiteral("no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set)");
}

// While the toolkit connects to the display: its fatal message (a display
// that cannot be reached, a platform that cannot start) becomes one line
// and exit status 1 instead of an abort; its warnings about the platform
// that lead up to it are kept back, as the one line says it all. Its other
// messages are held until the display stands: a platform that fails may
// say so first in words of its own (the Wayland one does).
QtMessageHandler g_toolkitHandler = nullptr;
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
std::vector<HeldMessage> g_heldMessages;

void PassHeldMessages()
{
    for (const HeldMessage& held : g_heldMessages) {
        const QMessageLogContext context(nullptr, 0, nullptr, held.category.constData());
        if (g_toolkitHandler)
            g_toolkitHandler(held.type, context, held.text);
        else
            qt_message_output(held.type, context, held.text);
    }
    g_heldMessages.clear();
}

void DisplayStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        // The toolkit's own text advises reinstalling; what was asked for
        // tells more.
        QStringList asked;
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            if (!qEnvironmentVariableIsEmpty(name))
                asked << QString::fromLatin1(name) + QLatin1Char('=') + qEnvironmentVariable(name);
        QTextStream(stderr) << "co2monitor: cannot open the window on the display (" << asked.join(QStringLiteral(", "))
                            << ")" << NoDisplayAdvice << "\n";
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (context.category && QByteArray(context.category).startsWith("qt.qpa."))
        return;
    g_heldMessages.push_back({type, QByteArray(context.category ? context.category : "default"), message});
}

// A start whose settings file cannot be used hands its arguments to a
// program running on that file, or else on the default one, when either
// answers at once.
bool HandToARunningProgram(const QStringList& arguments, const QString& programPath)
{
    const QStringList named = ParseCommandLine(arguments).settingsFiles;
    QStringList candidates;
    if (!named.isEmpty())
        candidates << QFileInfo(named.last()).absoluteFilePath();
    try {
        candidates << ResolveSettingsFileName(QString(), programPath);
    } catch (const SettingsLocationError&) {
    }
    const QStringList handed = HandOverArguments(arguments, candidates.value(0));
    for (const QString& candidate : candidates) {
        if (SingleInstance::handOver(candidate, handed, 0) == SingleInstance::HandOver::Taken)
            return true;
    }
    return false;
}

}  // namespace

int RunWindow(int& argc, char** argv, const QStringList& arguments, std::unique_ptr<HidBackend> backend,
              const QHostAddress& relayListen)
{
    if (const std::optional<QString> missing = MissingDisplay()) {
        QTextStream(stderr) << "co2monitor: " << *missing << NoDisplayAdvice << "\n";
        return 1;
    }
    g_toolkitHandler = qInstallMessageHandler(DisplayStartMessage);
    QApplication app(argc, argv);
    qInstallMessageHandler(g_toolkitHandler);
    PassHeldMessages();
    app.setApplicationName(QStringLiteral("co2monitor"));
    // Before anything that may wait (a lock, a socket, the desktop): a
    // SIGTERM that comes meanwhile is kept and ends the program in order
    // once it runs, rather than killing it with the lock and the log.
    SignalBridge signalBridge;
    // Until the program stands, a termination ends whatever waits (a box).
    const QMetaObject::Connection beforeProgram = QObject::connect(&signalBridge, &SignalBridge::terminationRequested,
                                                                   &app, [] { QCoreApplication::exit(1); });
    // A session bus that does not answer would hold the window at its first
    // show (the accessibility bridge connects there) and the panel icon for
    // a minute or more: asked first, briefly, and left out for this run.
    const QString bus = SessionBusGate::EnvironmentAddress();
    QString busSilence;
    if (!SessionBusGate::AnswersWithin(bus, SessionBusGate::ReplyTimeoutMs, busSilence)) {
        QTextStream(stderr) << "co2monitor: " << busSilence << " (" << bus
                            << "); running without it: no desktop notices, no accessibility\n";
        // An address of no known kind: every use of the bus fails at once.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unanswered:");
    }
    // Closing the main window ends the program, not closing the last window.
    app.setQuitOnLastWindowClosed(false);
    // Panels and task switchers find the menu entry, and its icon, by this.
    QGuiApplication::setDesktopFileName(QStringLiteral("co2monitor"));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("co2monitor")));

    // One window per settings file: a later start on the same file raises
    // the first and hands it its arguments.
    const QString programPath = QCoreApplication::applicationFilePath();
    auto instance = std::make_unique<SingleInstance>(QString());
    try {
        const QString settingsFile = SettingsFileOf(arguments, programPath);
        instance = std::make_unique<SingleInstance>(settingsFile);
        if (!instance->tryHold()) {
            QString text = instance->refusalText();
            if (instance->heldByAnother()) {
                // A Wayland compositor brings another program's window
                // forward only with the token the launcher gave this start.
                const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
                const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
                const SingleInstance::HandOver handed = SingleInstance::handOver(
                    settingsFile, HandOverArguments(arguments, settingsFile, token));
                if (handed == SingleInstance::HandOver::Taken) {
                    // X lets the first window come to the front; without a
                    // token a Wayland compositor keeps it where it is, and
                    // the user who started this would see nothing happen.
                    if (wayland && token.isEmpty())
                        QTextStream(stderr) << "co2monitor: the monitor is already running on " << settingsFile
                                            << "; its window was asked to come forward\n";
                    return 0;
                }
                text += QStringLiteral(", ") + SingleInstance::handOverText(handed);
            }
            text += QLatin1Char('.');
            QTextStream(stderr) << "co2monitor: " << text << "\n";
            QMessageBox::critical(nullptr, QStringLiteral("co2monitor"), text);
            return 1;
        }
        if (!instance->takeOverNote().isEmpty())
            QTextStream(stderr) << "co2monitor: " << instance->takeOverNote() << "\n";
    } catch (const SettingsLocationError& error) {
        // The file cannot be used: a program already running on it (its
        // folder gone meanwhile) or on the default file says why and keeps
        // its own. Without one, this program says so when it starts.
        if (HandToARunningProgram(arguments, programPath)) {
            QTextStream(stderr) << "co2monitor: " << error.text() << " (told by the running program)\n";
            return 0;
        }
    }
    if (!instance->listen())
        QTextStream(stderr) << "co2monitor: later starts on this settings file cannot reach this window: "
                            << instance->listenError() << "\n";

    SystemClock clock;
    SystemUserLocale locale;
    const QtTranslations toolkitTexts(locale);
    MessageBoxes boxes;
    ProgramSeams seams;
    seams.session.clock = &clock;
    seams.session.locale = &locale;
    seams.boxes = &boxes;
    seams.session.backend = std::move(backend);
    seams.session.programPath = QCoreApplication::applicationFilePath();
    seams.session.arguments = arguments;
    seams.session.relayListenAddress = relayListen;
    seams.monitors = &SystemMonitorLayout();
    seams.instance = instance.get();
    Program program(std::move(seams));
    // A box asked for without an owner stands over the main window.
    boxes.setDefaultOwner(&program.formMain());

    QObject::connect(instance.get(), &SingleInstance::argumentsReceived, &program.formMain(),
                     [&program](const QStringList& handed) { program.takeLaterStart(handed); });

    // A terminated program still runs its orderly shutdown.
    QObject::disconnect(beforeProgram);
    QObject::connect(&signalBridge, &SignalBridge::terminationRequested, &program.formMain(), &TFormMain::exitProgram);

    // Quitting ends every running event loop, those of open modal boxes too.
    QObject::connect(&program.formMain(), &TFormMain::shutdownComplete, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    program.formMain().show();
    const int status = app.exec();
    // Whoever started the program learns that the stop lost the log or the settings.
    return program.session().stopLostData() ? ExitStatusNotSaved : status;
}

}  // namespace co2

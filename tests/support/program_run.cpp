/*
 * Starts a program as a child process with a chosen environment and descriptor limit, collects its
 * stderr as events are handled, and ends it by SIGTERM or, at destruction, by a kill.
 */
#include "support/program_run.h"

#include "support/event_wait.h"

namespace co2::test {

ProgramRun::ProgramRun(const QString& executable, const QStringList& arguments, Options options)
{
    // The modifier runs in the child before the program is executed, so the limit leaves the test
    // process alone.
    if (options.descriptors > 0)
        process.setChildProcessModifier([descriptors = options.descriptors] {
            const rlimit limit{descriptors, descriptors};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (options.display == Display::Offscreen) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else if (options.display == Display::None) {
        // A window, or a GUI application object, would end it at once.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
    }
    // Runs last, so it can override the display choice above.
    if (options.environment)
        options.environment(env);
    process.setProcessEnvironment(env);
    QObject::connect(&process, &QProcess::readyReadStandardError, [this] { errors += process.readAllStandardError(); });
    process.start(executable, arguments);
}

ProgramRun::~ProgramRun()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

bool ProgramRun::stop()
{
    process.terminate();
    // Waiting in the event loop keeps stderr flowing into errors; a child still running after 15 s
    // gives false and is left to the destructor.
    const bool ended = waitForEvents([&] { return process.state() == QProcess::NotRunning; }, 15000);
    return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace co2::test

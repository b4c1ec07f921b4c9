#include "app/service_program.h"
#include "app/startup.h"
#include "app/window_run.h"
#include "sensor/hid_backend.h"
#include "session/command_line.h"

int main(int argc, char** argv)
{
    using namespace co2;

    const QStringList arguments = ProgramArguments(argc, argv);
    // Without a window the service executable runs instead, before any GUI
    // object exists; it answers --help and refusals the same way.
    if (ParseProgramOptions(arguments).headless)
        return ExecServiceProgram(argv);

    Startup startup = PrepareStartup(argc, argv, ProgramFront::Window);
    if (startup.exitStatus)
        return *startup.exitStatus;
    return RunWindow(argc, argv, startup.arguments, std::move(startup.backend), startup.relayListen);
}

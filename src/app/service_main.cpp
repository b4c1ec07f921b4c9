#include "app/headless_run.h"
#include "app/startup.h"
#include "sensor/hid_backend.h"

// The program without a window, as a service manager starts it; also what
// `co2monitor --headless` becomes. Links no GUI library.
int main(int argc, char** argv)
{
    using namespace co2;

    Startup startup = PrepareStartup(argc, argv, ProgramFront::Service);
    if (startup.exitStatus)
        return *startup.exitStatus;
    return RunHeadless(argc, argv, startup.arguments, std::move(startup.backend), startup.relayListen);
}

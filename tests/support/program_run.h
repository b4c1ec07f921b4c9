#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <functional>
#include <sys/resource.h>

namespace co2::test {

// One run of a built program as a process of its own, killed if still
// running when the test ends; what it writes on stderr is kept.
class ProgramRun {
public:
    enum class Display {
        Offscreen,  // Qt's offscreen platform, for the window program
        None,       // no display of any kind, as a service has
        Inherited,  // the test's own
    };
    struct Options {
        Display display = Display::Offscreen;
        rlim_t descriptors = 0;  // > 0: its descriptor limit, soft and hard
        // What else its environment sets or lacks.
        std::function<void(QProcessEnvironment&)> environment;
    };

    ProgramRun(const QString& executable, const QStringList& arguments, Options options);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // SIGTERM runs the orderly stop: true when it then ended by itself with
    // status 0.
    bool stop();

    QProcess process;
    QByteArray errors;
};

}  // namespace co2::test

/*
 * Runs the built window and service executables as child processes and compares their exit status,
 * stdout and stderr with fixed expectations. Both tests go through one helper, which builds a
 * controlled environment, waits for the process to end and hands back what it left behind. The
 * tests share no state: each run gets a fresh temporary home, so rows can be added or reordered
 * freely. Expected texts are mostly matched as prefixes or fragments, so wording outside them may
 * change without breaking a test.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

namespace {

// The defaults describe a run that did not end by itself: a timeout or a failed start returns them
// untouched, and -1 equals no status the tests expect.
struct Ended {
    bool normalExit = false;  // not ended by a signal (an abort, say)
    int status = -1;
    QString out;
    QString err;
};

// One of the built executables, run to its end with the environment given
// (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM only as the row sets them)
// and a home of its own.
Ended run(const char* executable, const QStringList& arguments, const QStringList& environment)
{
    QTemporaryDir home;
    // Starts from the caller's environment, then drops the display variables, so that a desktop
    // session running the tests cannot lend its display to a row that expects none.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    // Applied last, so a row can override anything set above. Only the first '=' separates name
    // from value: "XDG_RUNTIME_DIR=$HOME" becomes XDG_RUNTIME_DIR with the temporary home's path,
    // which the row could not know beforehand.
    for (const QString& setting : environment) {
        QString value = setting.section(QLatin1Char('='), 1);
        value.replace(QStringLiteral("$HOME"), home.path());
        env.insert(setting.section(QLatin1Char('='), 0, 0), value);
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QString::fromUtf8(executable), arguments);
    Ended ended;
    // Also false when the executable could not be started. The second wait reaps the killed child
    // before its QProcess is destroyed and its home removed.
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(5000);
        return ended;
    }
    ended.normalExit = process.exitStatus() == QProcess::NormalExit;
    // Meaningful only after a normal exit, hence the callers look at normalExit first.
    ended.status = process.exitCode();
    ended.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    ended.err = QString::fromLocal8Bit(process.readAllStandardError());
    return ended;
}

constexpr const char* Window = CO2MONITOR_EXECUTABLE;
constexpr const char* Service = CO2MONITOR_SERVICE_EXECUTABLE;

}  // namespace

// What either program refuses to start with, and a window program with no
// display to open on: a line that says why and a status, never an abort.
TEST(ProgramStartTest, RefusalsAndAMissingDisplayEndWithALineAndAStatus)
{
    struct Case {
        const char* name;
        const char* executable;
        QStringList arguments;
        QStringList environment;
        // 2 for a refused option, 1 for a display that is missing or cannot be opened.
        int status;
        const char* errBegins;  // stderr begins so
        bool oneLine;           // and is that one line, which points to --headless
    };
    // The row with -V and no display expects 2, not 1: the option has to be refused before a
    // display is looked for.
    const Case cases[] = {
        {"unknown_short_option",
         Window,
         {"-V"},
         {"QT_QPA_PLATFORM=offscreen"},
         2,
         "co2monitor: unknown option: -V\n\nUsage: co2monitor [options]",
         false},
        {"unknown_long_option",
         Window,
         {"--x"},
         {"QT_QPA_PLATFORM=offscreen"},
         2,
         "co2monitor: unknown option: --x\n\nUsage: co2monitor [options]",
         false},
        {"short_option_without_display", Window, {"-V"}, {}, 2, "co2monitor: unknown option: -V\n\nUsage:", false},
        {"service_unknown_short_option",
         Service,
         {"-V"},
         {},
         2,
         "co2monitor: unknown option: -V\n\nUsage: co2monitor-service [options]",
         false},
        {"no_display", Window, {"--simulate"}, {}, 1, "co2monitor: no display", true},
        {"no_display_for_xcb", Window, {"--simulate"}, {"QT_QPA_PLATFORM=xcb"}, 1, "co2monitor: no display", true},
        // A display named but not there: the toolkit's fatal message.
        {"display_not_there",
         Window,
         {"--simulate"},
         {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=no-such-display", "XDG_RUNTIME_DIR=$HOME"},
         1,
         "co2monitor: cannot open the window on the display (QT_QPA_PLATFORM=wayland, WAYLAND_DISPLAY=no-such-display)",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ended ended = run(c.executable, c.arguments, c.environment);
        // Records the failure and goes on, so one hanging or aborting row does not hide the
        // results of the rows after it.
        if (!ended.normalExit) {
            ADD_FAILURE() << "ended by a signal or still running; stderr: " << ended.err.toStdString();
            continue;
        }
        EXPECT_EQ(ended.status, c.status) << ended.err.toStdString();
        EXPECT_TRUE(ended.err.startsWith(QString::fromUtf8(c.errBegins))) << ended.err.toStdString();
        EXPECT_TRUE(ended.out.isEmpty()) << ended.out.toStdString();
        if (c.oneLine) {
            // One newline in all, together with the ending checked next, means that nothing
            // precedes or follows the line.
            EXPECT_EQ(ended.err.count(QLatin1Char('\n')), 1) << ended.err.toStdString();
            EXPECT_TRUE(ended.err.endsWith(QStringLiteral("start it with --headless\n"))) << ended.err.toStdString();
        }
    }
}

// Each executable's --help lists what it takes and nothing else, and says
// where a bare settings name lives; --version adds copyright and licence.
TEST(ProgramStartTest, HelpListsWhatEachTakesAndVersionNamesTheLicence)
{
    struct Case {
        const char* name;
        const char* executable;
        QStringList arguments;
        const char* usage;
        bool raw;  // /R and --headless are listed
    };
    const Case cases[] = {
        {"window", Window, {"--help"}, "Usage: co2monitor [options] [settings.ini] [/R] [/S[n]]\n", true},
        {"window_short", Window, {"-h"}, "Usage: co2monitor [options] [settings.ini] [/R] [/S[n]]\n", true},
        {"service", Service, {"--help"}, "Usage: co2monitor-service [options] [settings.ini] [/S[n]]\n", false},
        // --headless becomes the service.
        {"headless", Window, {"--headless", "--help"}, "Usage: co2monitor-service [options]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No display is given even to the window program, so --help has to answer without one.
        const Ended ended = run(c.executable, c.arguments, {});
        ASSERT_TRUE(ended.normalExit);
        EXPECT_EQ(ended.status, 0);
        EXPECT_TRUE(ended.out.startsWith(QString::fromUtf8(c.usage))) << ended.out.toStdString();
        // The line break and the two spaces match an entry in the option list, not a mention in
        // the usage line such as "[/R]".
        EXPECT_EQ(ended.out.contains(QStringLiteral("\n  /R ")), c.raw);
        EXPECT_EQ(ended.out.contains(QStringLiteral("\n  --headless ")), c.raw);
        for (const char* option : {"\n  settings.ini ", "\n  /S[n] ", "\n  --simulate ", "\n  --simulate=FILE ",
                                   "\n  --relay-listen=ADDRESS", "\n  --version ", "\n  --help "})
            EXPECT_TRUE(ended.out.contains(QString::fromLatin1(option))) << option;
        // The line break and indent are part of the match, so rewrapping the help text means
        // changing this too.
        EXPECT_TRUE(
            ended.out.contains(QStringLiteral("a bare name is a file in\n                    ~/.config/co2monitor/")))
            << ended.out.toStdString();
        EXPECT_FALSE(ended.out.contains(QStringLiteral("looked up beside the program")));
    }

    for (const char* executable : {Window, Service}) {
        SCOPED_TRACE(executable);
        const Ended ended = run(executable, {"--version"}, {});
        ASSERT_TRUE(ended.normalExit);
        EXPECT_EQ(ended.status, 0);
        const QStringList lines = ended.out.split(QLatin1Char('\n'));
        // Guards the indexing below; a closing newline adds an empty last element to the split.
        ASSERT_GE(lines.size(), 3) << ended.out.toStdString();
        // The trailing space matters: the service has to give the same name, and
        // "co2monitor-service" would not match.
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("co2monitor "))) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Copyright (C) "))) << lines[1].toStdString();
        // Start and end are checked apart, which leaves the text between them free to change.
        EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" the co2monitor developers"))) << lines[1].toStdString();
        EXPECT_TRUE(lines[2].startsWith(QStringLiteral("License GPLv3+: GNU GPL version 3 or later")))
            << lines[2].toStdString();
    }
}

/*
 * Runs tables of argument lists through the two command-line parsers and compares every parsed
 * field with the expected one. ParseCommandLine takes settings files and slash switches, while
 * ParseProgramOptions takes the dash options and reports a refusal as text in its error field.
 * SettingsArguments links the two by returning what is left once the dash options and their values
 * are gone. Nothing here opens a file or a port, so the names and addresses in the tables need not
 * exist.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "session/command_line.h"

using namespace co2;

TEST(CommandLineTest, SettingsFilesAndSwitches)
{
    // factor is the expected scheduledSaveFactor: 0 without an /S switch, 1 when /S has no usable
    // number after it. A negative number comes through unchanged, so code that reads the factor
    // must treat anything below 1 as off, not just 0.
    struct Case {
        const char* name;
        QStringList arguments;
        QStringList settingsFiles;
        bool showRaw;
        int factor;
    };
    // The switch is decided by the first letter after the slash, in either case: "/SR" counts as
    // /S with an unreadable number and gives 1, while "/RS" is not an exact /R and sets nothing.
    const Case cases[] = {
        {"no_arguments", {}, {}, false, 0},
        {"extension_compared_in_lower_case", {"other.INI"}, {"other.INI"}, false, 0},
        {"several_files_in_order", {"a.ini", "/S", "b.ini"}, {"a.ini", "b.ini"}, false, 1},
        {"s_alone_is_factor_1", {"/S"}, {}, false, 1},
        {"s_with_number", {"/S12"}, {}, false, 12},
        {"s_with_garbage_is_1", {"/Sx"}, {}, false, 1},
        {"s0_switches_off", {"/S0"}, {}, false, 0},
        {"negative_switches_off", {"/S-3"}, {}, false, -3},
        {"rs_is_neither_switch", {"/RS"}, {}, false, 0},
        {"sr_begins_with_s", {"/SR"}, {}, false, 1},
        {"lower_case_switches", {"/r", "/s5"}, {}, true, 5},
        {"r_switch", {"/R"}, {}, true, 0},
        {"single_characters_ignored", {"/", "S"}, {}, false, 0},
        {"own_options_are_not_settings_files", {"--simulate=x.ini", "--help"}, {}, false, 0},
        {"last_s_wins", {"/S4", "/S7"}, {}, false, 7},
    };
    for (const Case& c : cases) {
        // The checks in the loop do not end it, so the trace is what tells which row failed.
        SCOPED_TRACE(c.name);
        const CommandLine parsed = ParseCommandLine(c.arguments);
        EXPECT_EQ(parsed.settingsFiles, c.settingsFiles);
        EXPECT_EQ(parsed.showRawCheckBox, c.showRaw);
        EXPECT_EQ(parsed.scheduledSaveFactor, c.factor);
    }
}

TEST(CommandLineTest, ProgramOptions)
{
    // Settings files and slash switches leave the program options untouched and raise no error.
    const ProgramOptions none = ParseProgramOptions({"a.ini", "/S"});
    EXPECT_FALSE(none.help);
    EXPECT_FALSE(none.simulate.has_value());

    const ProgramOptions drifting = ParseProgramOptions({"--simulate"});
    // An assertion, because the next line dereferences the optional. A present but empty string
    // stands for the drifting sensor, an absent one for no simulation.
    ASSERT_TRUE(drifting.simulate.has_value());
    EXPECT_TRUE(drifting.simulate->isEmpty());

    const ProgramOptions script = ParseProgramOptions({"--simulate=/tmp/run.txt", "--version"});
    EXPECT_EQ(script.simulate, QStringLiteral("/tmp/run.txt"));
    EXPECT_EQ(ParseProgramOptions({"--relay-listen=::1"}).relayListen, QStringLiteral("::1"));
    EXPECT_TRUE(script.version);
    EXPECT_TRUE(script.error.isEmpty());

    // The model with humidity is a drifting sensor too; of the three
    // simulate options the last wins.
    const ProgramOptions humid = ParseProgramOptions({"--simulate-humidity"});
    // An optional without a value never equals a QString, so this also proves that simulate is
    // set.
    EXPECT_EQ(humid.simulate, QString());
    EXPECT_TRUE(humid.simulateHumidity);
    EXPECT_TRUE(humid.error.isEmpty());
    // The later option must also clear the humidity flag, or the plain sensor would keep it. The
    // reverse order is checked below.
    EXPECT_FALSE(ParseProgramOptions({"--simulate-humidity", "--simulate"}).simulateHumidity);
    const ProgramOptions scriptWins = ParseProgramOptions({"--simulate-humidity", "--simulate=/tmp/run.txt"});
    EXPECT_EQ(scriptWins.simulate, QStringLiteral("/tmp/run.txt"));
    EXPECT_FALSE(scriptWins.simulateHumidity);
    EXPECT_TRUE(ParseProgramOptions({"--simulate", "--simulate-humidity"}).simulateHumidity);

    // An empty script name is refused, not taken for the drifting sensor.
    const ProgramOptions empty = ParseProgramOptions({"--simulate="});
    EXPECT_FALSE(empty.simulate.has_value());
    EXPECT_EQ(empty.error, QStringLiteral("--simulate= names no script file"));
}

// What the program refuses to start with, and what it takes: an unknown
// "--" option and an option without its value are refused, never skipped,
// so a mistyped option cannot quietly change what the program does.
TEST(CommandLineTest, ProgramOptionsRefusedOrTaken)
{
    // settingsArguments is expected for refused lists too: an error does not stop the remaining
    // arguments from being sorted.
    struct Case {
        const char* name;
        QStringList arguments;
        QString error;  // empty: accepted
        std::optional<QString> relayListen;
        QStringList settingsArguments;
    };
    const Case cases[] = {
        {"every_documented_argument",
         {"--help", "-h", "--version", "--headless", "--simulate", "--simulate=s.txt", "--relay-listen=::1", "a.ini",
          "/R", "/S3", "x"},
         {},
         QStringLiteral("::1"),
         {"a.ini", "/R", "/S3", "x"}},
        {"unknown_option",
         {"a.ini", "--relay-listn=127.0.0.1"},
         "unknown option: --relay-listn=127.0.0.1",
         std::nullopt,
         {"a.ini"}},
        {"value_for_an_option_without_one", {"--headless=1"}, "unknown option: --headless=1", std::nullopt, {}},
        {"bare_double_dash", {"--"}, "unknown option: --", std::nullopt, {}},
        // The address as the next argument: taken, and no settings argument.
        {"relay_listen_space_form",
         {"--relay-listen", "127.0.0.1", "b.ini"},
         {},
         QStringLiteral("127.0.0.1"),
         {"b.ini"}},
        {"relay_listen_value_is_never_a_settings_file", {"--relay-listen", "a.ini"}, {}, QStringLiteral("a.ini"), {}},
        // Without its address the relay would listen on every address.
        {"relay_listen_last", {"a.ini", "--relay-listen"}, "--relay-listen needs an address", std::nullopt, {"a.ini"}},
        {"relay_listen_before_an_option",
         {"--relay-listen", "--headless"},
         "--relay-listen needs an address",
         std::nullopt,
         {}},
        {"first_refusal_is_told", {"--one", "--two"}, "unknown option: --one", std::nullopt, {}},
        // A short option is refused like a long one, and never a settings file.
        {"unknown_short_option", {"a.ini", "-V"}, "unknown option: -V", std::nullopt, {"a.ini"}},
        {"short_option_ending_in_ini", {"-x.ini"}, "unknown option: -x.ini", std::nullopt, {}},
        {"lone_dash_is_no_option", {"-"}, {}, std::nullopt, {"-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramOptions options = ParseProgramOptions(c.arguments);
        EXPECT_EQ(options.error, c.error);
        EXPECT_EQ(options.relayListen, c.relayListen);
        EXPECT_EQ(SettingsArguments(c.arguments), c.settingsArguments);
        // ParseCommandLine must find the same files in the full list as in the filtered one. For
        // "--relay-listen a.ini" the filtered list is empty, so the full list may not yield a.ini
        // either, although it ends in .ini.
        EXPECT_EQ(ParseCommandLine(c.arguments).settingsFiles, ParseCommandLine(c.settingsArguments).settingsFiles);
    }
}

// The minor number has at least two digits and is never cut: 9 becomes "09", 123 stays whole. The
// title is matched by pattern, so a new version number does not break the test.
TEST(CommandLineTest, VersionTextPadsTheMinorNumber)
{
    EXPECT_EQ(VersionText(1, 9), "1.09");
    EXPECT_EQ(VersionText(1, 10), "1.10");
    EXPECT_EQ(VersionText(1, 123), "1.123");
    // The program's own version, its minor number padded like the others.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^CO2 monitor Ver[1-9][0-9]*\\.[0-9]{2,}$"))
                    .match(TitleBaseText())
                    .hasMatch())
        << qPrintable(TitleBaseText());
}

/*
 * Checks how values are taken out of INI-style sections. The first two tests read a single flag or
 * port from a [Metrics] section built in memory, and the next two compare whole settings structs
 * with expected ones. Most input goes through ProfileFile::fromBytes. LoadOutputSections is
 * instead given a path, once to a file that does not exist and once to a real one in a temporary
 * folder.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <optional>

#include "core/user_locale.h"
#include "settings/metrics_settings.h"
#include "settings/profile_file.h"
#include "settings/section_values.h"
#include "settings/settings_file.h"
#include "settings/web_settings.h"

using namespace co2;

namespace {

// A [Metrics] section holding one line, or none when line is null.
ProfileFile sectionWith(const char* line)
{
    // [Other] holds the same key names with usable values, so a lookup that ignored the section
    // would return 1 instead of the default and fail the cases without a line.
    QByteArray text = "[Other]\r\nEnable=1\r\nPort=1\r\n[Metrics]\r\n";
    if (line)
        text += QByteArray(line) + "\r\n";
    return ProfileFile::fromBytes(text);
}

}  // namespace

// Each text read with either default, so that "left the default" and "off"
// cannot be taken for one another.
TEST(SectionValuesTest, FlagIsAnIntegerNot0OrLeavesTheDefault)
{
    // The whole value has to be an integer. "-1" is on because it is not 0, and "0x0" is off under
    // either default, so hexadecimal is read as a number here. "1 ; on" leaves the default, since
    // the text after the semicolon belongs to the value.
    const struct {
        const char* line;
        std::optional<bool> value;  // nullopt: the default
    } cases[] = {
        {nullptr, std::nullopt},      {"Enable=1", true},           {"Enable=0", false},
        {"enable = 1 ", true},        {"Enable=\"0\"", false},      {"Enable=-1", true},
        {"Enable=0x0", false},        {"Enable=", std::nullopt},    {"Enable", std::nullopt},
        {"Enable=yes", std::nullopt}, {"Enable=1.0", std::nullopt}, {"Enable=1 ; on", std::nullopt},
    };
    for (const auto& c : cases) {
        const ProfileFile profile = sectionWith(c.line);
        // With one default alone, "Enable=yes" and "Enable=0" could both give false. With true as
        // the default the first gives true and the second still false.
        for (const bool defaultValue : {false, true})
            EXPECT_EQ(SectionFlag(profile, QStringLiteral("Metrics"), QStringLiteral("Enable"), defaultValue),
                      c.value.value_or(defaultValue))
                << (c.line ? c.line : "no line") << ", default " << defaultValue;
    }
}

// A port given but unusable is named with its section, and the default that
// comes back is not to be used.
TEST(SectionValuesTest, PortIs1To65535OrNamedAsAnError)
{
    // The port is stricter than the flag: "0x1F90" would be 8080 in hexadecimal but is refused. An
    // empty value is an error too, while a missing line quietly gives 9464.
    const struct {
        const char* line;
        int port;
        const char* error;
    } cases[] = {
        {nullptr, 9464, ""},
        {"Port=8080", 8080, ""},
        {"port = 8080 ", 8080, ""},
        {"Port=65535", 65535, ""},
        {"Port=0", 9464, "Metrics: not a port number 1-65535: \"0\""},
        {"Port=65536", 9464, "Metrics: not a port number 1-65535: \"65536\""},
        {"Port=abc", 9464, "Metrics: not a port number 1-65535: \"abc\""},
        {"Port=0x1F90", 9464, "Metrics: not a port number 1-65535: \"0x1F90\""},
        {"Port=", 9464, "Metrics: not a port number 1-65535: \"\""},
    };
    for (const auto& c : cases) {
        // A new string for each case, so a message from an earlier case cannot show up in a later
        // one. A missing line and a bad port both return 9464, and only this text tells them
        // apart.
        QString error;
        EXPECT_EQ(SectionPort(sectionWith(c.line), QStringLiteral("Metrics"), QStringLiteral("Port"), 9464, error),
                  c.port)
            << (c.line ? c.line : "no line");
        EXPECT_EQ(error, QString::fromUtf8(c.error)) << (c.line ? c.line : "no line");
    }
}

TEST(MetricsSettingsTest, SectionIsReadWithDefaultsForWhatIsMissingOrWrong)
{
    // In "no section" the [MQTT] flag and port must not reach the metrics settings. In "bad port"
    // the error is the only difference from the defaults: "yes" leaves the flag alone, and
    // "9100.0" is not cut down to 9100.
    const struct {
        const char* name;
        const char* ini;
        MetricsSettings expected;
    } cases[] = {
        {"no section", "[MQTT]\r\nEnable=1\r\nPort=1883\r\n", MetricsSettings()},
        {"full", "[metrics]\r\nenable=1\r\nPORT=9100\r\nAddress=0.0.0.0\r\n",
         [] {
             MetricsSettings s;
             s.Enable = true;
             s.Port = 9100;
             s.Address = QStringLiteral("0.0.0.0");
             return s;
         }()},
        {"bad port", "[Metrics]\r\nEnable=yes\r\nPort=9100.0\r\n",
         [] {
             MetricsSettings s;
             s.PortError = QStringLiteral("Metrics: not a port number 1-65535: \"9100.0\"");
             return s;
         }()},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(ReadMetricsSettings(ProfileFile::fromBytes(QByteArray(c.ini))) == c.expected) << c.name;
    // No file to read: no output, whatever was read before.
    Settings settings;
    // Switched on first so that the load has something to reset. On fresh settings the comparisons
    // below would hold even if the load did nothing.
    settings.Metrics.Enable = true;
    settings.MQTT.Enable = true;
    settings.Web.Enable = true;
    LoadOutputSections(settings, QStringLiteral("/nonexistent/co2monitor.ini"), FixedUserLocale());
    EXPECT_TRUE(settings.Metrics == MetricsSettings());
    EXPECT_TRUE(settings.Web == WebSettings());
    EXPECT_TRUE(settings.MQTT == MqttSettings());
}

TEST(WebSettingsTest, SectionIsReadByTheRulesOfTheOtherServiceSections)
{
    const struct {
        const char* name;
        const char* ini;
        WebSettings expected;
    } cases[] = {
        {"no section: off, loopback, its own port", "[Metrics]\r\nEnable=1\r\nPort=9465\r\n", WebSettings()},
        {"full, names in any case", "[web]\r\nENABLE= 1 \r\nport=8080\r\naddress=::\r\n",
         [] {
             WebSettings s;
             s.Enable = true;
             s.Port = 8080;
             s.Address = QStringLiteral("::");
             return s;
         }()},
        {"a flag that is no integer leaves it off", "[Web]\r\nEnable=yes\r\n", WebSettings()},
        {"bad port refused aloud", "[Web]\r\nEnable=1\r\nPort=0\r\n",
         [] {
             // The flag and the port are read independently: Enable stays true beside a refused
             // port, so a caller has to look at PortError as well as at Enable.
             WebSettings s;
             s.Enable = true;
             s.PortError = QStringLiteral("Web: not a port number 1-65535: \"0\"");
             return s;
         }()},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(ReadWebSettings(ProfileFile::fromBytes(QByteArray(c.ini))) == c.expected) << c.name;
    // Read with the other output sections from a real file.
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("co2monitor.ini"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("[Web]\r\nEnable=1\r\nPort=8123\r\n");
    // QFile buffers what is written, so the file is closed before the load opens the same path;
    // otherwise it could find the file still empty.
    out.close();
    Settings settings;
    LoadOutputSections(settings, file, FixedUserLocale());
    EXPECT_TRUE(settings.Web.Enable);
    EXPECT_EQ(settings.Web.Port, 8123);
}

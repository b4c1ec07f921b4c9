/*
 * Checks, with no broker or network, the text that readings, announcements and settings turn into.
 * Most tests fill a plain value (settings, a reading, a device) by hand, pass it to a free
 * function and compare the returned topics and bytes with literals. The settings tests push ini
 * bytes held in memory through ProfileFile and ReadMqttSettings, and the password test works on a
 * real file because it needs permission bits. The tests share no state, so their order does not
 * matter. Table rows carry a name that is printed on failure, and ASSERT guards the places where a
 * wrong count would make the next index run past the end.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <sys/stat.h>

#include "mqtt/mqtt_messages.h"
#include "mqtt/password_file.h"
#include "settings/mqtt_settings.h"
#include "settings/profile_file.h"

using namespace co2;

namespace {

// The text is taken up to its first zero byte and carries no byte order mark; a test that needs
// the mark has to build its bytes itself.
MqttSettings fromIni(const char* text)
{
    return ReadMqttSettings(ProfileFile::fromBytes(QByteArray(text)));
}

}  // namespace

TEST(MqttMessagesTest, TimeCarriesItsOffsetFromUtc)
{
    const struct {
        const char* name;
        // Seconds east of UTC, so west is negative: -(3 * 3600 + 1800) is -12600, which has to
        // print as -03:30, with the sign applied to hours and minutes together.
        int offsetSeconds;
        // The clock time is the same in each row because the QDateTime is built as local time in
        // its zone; the suffix alone differs. Zero offset is expected as "+00:00" and not as "Z".
        const char* expected;
    } cases[] = {
        {"utc", 0, "2026-12-15T09:30:05+00:00"},
        {"east", 9 * 3600, "2026-12-15T09:30:05+09:00"},
        {"west with half hour", -(3 * 3600 + 1800), "2026-12-15T09:30:05-03:30"},
    };
    for (const auto& c : cases) {
        // The 700 milliseconds are there to be cut off: the expected text stays at second 05 and
        // is neither rounded to 06 nor given a fraction.
        const QDateTime time(QDate(2026, 12, 15), QTime(9, 30, 5, 700), QTimeZone(c.offsetSeconds));
        EXPECT_EQ(IsoTimeWithOffset(time).toStdString(), c.expected) << c.name;
    }
}

TEST(MqttMessagesTest, ReadingPayloadIsCompactJsonWithEveryField)
{
    MqttReading r;
    r.co2 = 1234;
    r.temperature = 23.4;
    r.celsius = true;
    r.time = QDateTime(QDate(2026, 12, 15), QTime(9, 30, 5), QTimeZone(3600));
    // The quotes in the label must arrive escaped, or the payload would stop being JSON in the
    // middle of the string.
    r.label = QStringLiteral("Room \"A\"");
    r.usbNumber = 2;
    // Comparing the whole string also fixes the key order (alphabetical) and the absence of
    // spaces. The literal is split after \xB0 because C is a hexadecimal digit and would otherwise
    // be read as part of the escape; the same goes for F further down.
    EXPECT_EQ(ReadingPayload(r).toStdString(), "{\"co2\":1234,\"label\":\"Room \\\"A\\\"\",\"temperature\":23.4,"
                                               "\"time\":\"2026-12-15T09:30:05+01:00\",\"unit\":\"\xC2\xB0"
                                               "C\",\"usb\":2}");

    // Before the first temperature, no placeholder that could be read as one.
    r.temperature.reset();
    r.celsius = false;
    // The unit is expected even though the temperature is gone, and it follows the celsius flag:
    // false gives the degree sign with F.
    const QByteArray noTemperature = ReadingPayload(r);
    EXPECT_FALSE(noTemperature.contains("temperature")) << noTemperature.toStdString();
    EXPECT_FALSE(noTemperature.contains("null")) << noTemperature.toStdString();
    EXPECT_TRUE(noTemperature.contains("\"unit\":\"\xC2\xB0"
                                       "F\""))
        << noTemperature.toStdString();
}

// The model with humidity: the reading carries it in percent, as the frame
// has it to the hundredth, and is left without it while none is known.
TEST(MqttMessagesTest, ReadingPayloadCarriesTheHumidityWhileOneIsKnown)
{
    // Label, unit and USB number are left unset on purpose; the expected text shows what they
    // default to: an empty label, Celsius and 0.
    MqttReading r;
    r.co2 = 812;
    r.temperature = 23.4;
    // 24.75 has an exact binary form, so both decimals must come out unchanged, without rounding
    // to one place.
    r.humidity = 24.75;
    r.time = QDateTime(QDate(2026, 12, 15), QTime(9, 30, 5), QTimeZone(0));
    EXPECT_EQ(ReadingPayload(r).toStdString(), "{\"co2\":812,\"humidity\":24.75,\"label\":\"\",\"temperature\":23.4,"
                                               "\"time\":\"2026-12-15T09:30:05+00:00\",\"unit\":\"\xC2\xB0"
                                               "C\",\"usb\":0}");
    r.humidity.reset();
    EXPECT_FALSE(ReadingPayload(r).contains("humidity"));
}

// Home Assistant's MQTT sensor: the humidity entity has the documented keys
// of a humidity sensor (device class, "%", a measurement) on the same state
// topic, and only a sensor that has reported a humidity announces one.
TEST(MqttMessagesTest, DiscoveryAddsAHumidityEntityOnceTheSensorReportedOne)
{
    // Default settings, so the topics expected below also pin the default prefixes "homeassistant"
    // and "co2monitor".
    MqttSettings s;
    MqttDevice device;
    device.name = MqttDeviceName(s, QStringLiteral("id1"));
    EXPECT_EQ(DiscoveryMessages(s, QStringLiteral("id1"), device).size(), 2u);

    device.humidity = true;
    const std::vector<MqttMessage> messages = DiscoveryMessages(s, QStringLiteral("id1"), device);
    // Stops the test here if the humidity entry is absent, since the next line reads index 2.
    ASSERT_EQ(messages.size(), 3u);
    // Humidity comes after the two entries that are there without it, so their positions do not
    // shift when it appears.
    const MqttMessage& m = messages[2];
    EXPECT_EQ(m.topic.toStdString(), "homeassistant/sensor/co2monitor_id1/humidity/config");
    EXPECT_TRUE(m.retain);
    QJsonParseError error;
    // Parsed instead of searched as text, so the key order is free here. A failed parse would give
    // an empty object and a row of misleading mismatches, hence the check of the error first.
    const QJsonObject o = QJsonDocument::fromJson(m.payload, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << m.payload.toStdString();
    EXPECT_EQ(o.value("device_class").toString(), "humidity");
    EXPECT_EQ(o.value("unit_of_measurement").toString(), "%");
    EXPECT_EQ(o.value("state_class").toString(), "measurement");
    EXPECT_EQ(o.value("state_topic").toString(), "co2monitor/id1/reading");
    EXPECT_EQ(o.value("availability_topic").toString(), "co2monitor/id1/availability");
    EXPECT_EQ(o.value("unique_id").toString(), "co2monitor_id1_humidity");
    EXPECT_EQ(o.value("value_template").toString(), "{{ value_json.humidity | default(none) }}");
    EXPECT_EQ(o.value("device").toObject().value("identifiers").toArray(), QJsonArray{"co2monitor_id1"})
        << "the same device as the CO2 and the temperature";
}

TEST(MqttMessagesTest, SensorIdIsSafeInTopics)
{
    const struct {
        const char* name;
        // Raw UTF-8. When it is empty the id is built from the host, the settings name and the USB
        // number; otherwise those three are ignored.
        const char* configured;
        const char* host;
        int usb;
        // Adds a part to the id unless it is "co2monitor" in whatever case: "hall" on host "pi"
        // gives pi_hall_usb1, while "CO2Monitor" gives plain pi_usb1.
        const char* settingsName;
        // One underscore stands for one replaced character, not one byte: the two-byte letter at
        // the start of the non-ascii row becomes a single "_".
        const char* expected;
    } cases[] = {
        {"host and number", "", "kitchen-pi", 1, "co2monitor", "kitchen-pi_usb1"},
        {"wildcards and slashes", "", "a/b+c#d", 3, "co2monitor", "a_b_c_d_usb3"},
        {"configured wins", "room 12/east", "host", 1, "hall", "room_12_east"},
        {"non-ascii", "\xC3\xA9tage", "host", 1, "co2monitor", "_tage"},
        // Two services on one machine, each with a settings file of its own.
        {"another settings file", "", "pi", 1, "hall", "pi_hall_usb1"},
        {"settings name cleaned", "", "pi", 2, "my room", "pi_my_room_usb2"},
        {"default file in another case", "", "pi", 1, "CO2Monitor", "pi_usb1"},
    };
    for (const auto& c : cases) {
        MqttSettings s;
        s.SensorId = QString::fromUtf8(c.configured);
        EXPECT_EQ(MqttSensorId(s, QString::fromUtf8(c.host), c.usb, QString::fromUtf8(c.settingsName)).toStdString(),
                  c.expected)
            << c.name;
    }
}

TEST(MqttMessagesTest, DiscoveryDescribesOneDeviceWithTwoSensors)
{
    MqttSettings s;
    MqttDevice device;
    device.name = MqttDeviceName(s, QStringLiteral("id1"));
    device.label = QStringLiteral("Lab : Sensor Ver1.00");
    // Set to false so that the unit checked further down must come from the device and cannot be a
    // fixed Celsius.
    device.celsius = false;
    device.expireAfterSeconds = 16;
    const std::vector<MqttMessage> messages = DiscoveryMessages(s, QStringLiteral("id1"), device);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].topic.toStdString(), "homeassistant/sensor/co2monitor_id1/co2/config");
    EXPECT_EQ(messages[1].topic.toStdString(), "homeassistant/sensor/co2monitor_id1/temperature/config");
    // What both entries must have in common. The shared identifiers are what lets Home Assistant
    // group the two entities under one device.
    for (const MqttMessage& m : messages) {
        EXPECT_TRUE(m.retain);
        EXPECT_TRUE(m.payload.contains("\"state_topic\":\"co2monitor/id1/reading\"")) << m.payload.toStdString();
        EXPECT_TRUE(m.payload.contains("\"availability_topic\":\"co2monitor/id1/availability\""));
        EXPECT_TRUE(m.payload.contains("\"identifiers\":[\"co2monitor_id1\"]"));
        // The device keeps its name whatever the sensor says of itself; the
        // label is its model.
        EXPECT_TRUE(m.payload.contains("\"name\":\"CO2 monitor id1\"")) << m.payload.toStdString();
        EXPECT_TRUE(m.payload.contains("\"model\":\"Lab : Sensor Ver1.00\"")) << m.payload.toStdString();
        EXPECT_TRUE(m.payload.contains("\"expire_after\":16")) << m.payload.toStdString();
    }
    EXPECT_TRUE(messages[0].payload.contains("\"device_class\":\"carbon_dioxide\""));
    EXPECT_TRUE(messages[0].payload.contains("\"unit_of_measurement\":\"ppm\""));
    EXPECT_TRUE(messages[1].payload.contains("\"device_class\":\"temperature\""));
    EXPECT_TRUE(messages[1].payload.contains("\"unit_of_measurement\":\"\xC2\xB0"
                                             "F\""));
    // A reading without a temperature renders Home Assistant's "None",
    // which makes the state unknown instead of an error.
    EXPECT_TRUE(messages[1].payload.contains("\"value_template\":\"{{ value_json.temperature | default(none) }}\""))
        << messages[1].payload.toStdString();

    // A configured name replaces the generated "CO2 monitor id1" as it stands, without the id
    // added.
    s.DeviceName = QStringLiteral("Hall monitor");
    EXPECT_EQ(MqttDeviceName(s, QStringLiteral("id1")).toStdString(), "Hall monitor");
    // At this point s differs from the defaults in DeviceName alone, so the comparison shows that
    // the space inside the value survives the reading.
    EXPECT_TRUE(fromIni("[MQTT]\r\nDeviceName=Hall monitor\r\n") == s);
}

TEST(MqttMessagesTest, ForgettingASensorIdClearsEveryTopicItRetained)
{
    MqttSettings s;
    // Differs from the default to show which topics follow it: the state topics move to home/,
    // while the discovery topics keep co2monitor_id1.
    s.TopicPrefix = QStringLiteral("home");
    std::vector<std::string> topics;
    for (const MqttMessage& m : ForgetMessages(s, QStringLiteral("id1"))) {
        EXPECT_TRUE(m.retain);
        // In MQTT a retained message with an empty payload deletes the one the broker holds for
        // that topic, so both properties are needed together.
        EXPECT_TRUE(m.payload.isEmpty());
        topics.push_back(m.topic.toStdString());
    }
    // The humidity topic is in the list although no device is passed in: the function cannot tell
    // whether one was announced, so it clears it regardless. Comparing vectors fixes the order
    // too, announcements before state topics.
    EXPECT_EQ(topics, (std::vector<std::string>{"homeassistant/sensor/co2monitor_id1/co2/config",
                                                "homeassistant/sensor/co2monitor_id1/temperature/config",
                                                "homeassistant/sensor/co2monitor_id1/humidity/config",
                                                "home/id1/availability", "home/id1/reading"}));
}

TEST(MqttSettingsTest, SectionIsReadWithDefaultsForWhatIsMissingOrWrong)
{
    const struct {
        const char* name;
        const char* ini;
        MqttSettings expected;
    } cases[] = {
        {"no section", "[Option]\r\nDispTemp=1\r\n", MqttSettings()},
        {"full",
         "[mqtt]\r\nenable=1\r\nHost=broker.lan\r\nPort=8883\r\nTLSCAFile=/etc/ca.pem\r\nUsername=u\r\n"
         "PasswordFile=/p\r\nTopicPrefix=home/co2/\r\nRetain=1\r\nDiscovery=0\r\nSensorId=hall\r\n",
         [] {
             // The row also covers spelling: the section is written [mqtt] and the key enable in
             // lower case, and both must still match. The trailing slash of home/co2/ is expected
             // to be gone.
             MqttSettings s;
             s.Enable = true;
             s.Host = QStringLiteral("broker.lan");
             s.Port = 8883;
             s.TLSCAFile = QStringLiteral("/etc/ca.pem");
             s.Username = QStringLiteral("u");
             s.PasswordFile = QStringLiteral("/p");
             s.TopicPrefix = QStringLiteral("home/co2");
             s.Retain = true;
             s.Discovery = false;
             s.SensorId = QStringLiteral("hall");
             return s;
         }()},
        // A port that is no port is named, not swapped for the default.
        {"bad port", "[MQTT]\r\nPort=70000\r\nEnable=yes\r\n",
         [] {
             // Just PortError is set, so Enable is expected to keep its default although the text
             // says Enable=yes. 70000 lies above 65535, the highest port.
             MqttSettings s;
             s.PortError = QStringLiteral("MQTT: not a port number 1-65535: \"70000\"");
             return s;
         }()},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(fromIni(c.ini) == c.expected) << c.name;
}

// A topic part the client library would refuse is caught when the file is
// read: the default is used instead, and one line says which key, what is
// wrong and what is used. Undecodable bytes are in a file marked UTF-8.
TEST(MqttSettingsTest, TopicPartsThatCannotBeInATopicAreToldAndReplaced)
{
    const struct {
        const char* name;
        // Bytes and not a QString, so that a row can hold a sequence that is not valid UTF-8.
        QByteArray line;
        const char* prefix;           // in effect
        const char* discoveryPrefix;  // in effect
        const char* told;             // in the one line told; empty: nothing told
    } cases[] = {
        {"tab", "TopicPrefix=co2\tmon", "co2monitor", "homeassistant",
         "TopicPrefix \"co2\\tmon\" cannot be used in a topic: it holds a control character; \"co2monitor\" is used"},
        {"control character", "TopicPrefix=co2\x01", "co2monitor", "homeassistant", "\"co2\\x01\""},
        {"delete", "TopicPrefix=co2\x7f", "co2monitor", "homeassistant", "control character"},
        {"undecodable bytes", "TopicPrefix=co2\xff\xfe", "co2monitor", "homeassistant", "not valid UTF-8"},
        {"plus", "TopicPrefix=a/+/b", "co2monitor", "homeassistant", "wildcard"},
        {"hash", "TopicPrefix=a/#", "co2monitor", "homeassistant", "wildcard"},
        {"empty level", "TopicPrefix=a//b", "co2monitor", "homeassistant", "empty level"},
        {"leading slash", "TopicPrefix=/a", "co2monitor", "homeassistant", "empty level"},
        {"empty", "TopicPrefix=", "co2monitor", "homeassistant", "it is empty"},
        {"discovery prefix", "DiscoveryPrefix=home\tassistant", "co2monitor", "homeassistant",
         "DiscoveryPrefix \"home\\tassistant\""},
        {"fine, trailing slash", "TopicPrefix=home/co2/\r\nDiscoveryPrefix=ha/", "home/co2", "ha", ""},
        {"fine, not ASCII", "TopicPrefix=\xC3\xA9tage", "\xC3\xA9tage", "homeassistant", ""},
    };
    for (const auto& c : cases) {
        // Built here and not through fromIni because the three bytes in front are the UTF-8 byte
        // order mark.
        const MqttSettings s = ReadMqttSettings(ProfileFile::fromBytes("\xEF\xBB\xBF[MQTT]\r\n" + c.line + "\r\n"));
        // Both prefixes are checked in each row, so a mistake in one key must leave the other at
        // its own value.
        EXPECT_EQ(s.TopicPrefix.toStdString(), c.prefix) << c.name;
        EXPECT_EQ(s.DiscoveryPrefix.toStdString(), c.discoveryPrefix) << c.name;
        // An empty text marks a row that must pass without a word; the continue keeps it away from
        // Problems[0], which would not exist.
        if (*c.told == 0) {
            EXPECT_TRUE(s.Problems.isEmpty()) << c.name << ": " << s.Problems.join(QLatin1Char('\n')).toStdString();
            continue;
        }
        ASSERT_EQ(s.Problems.size(), 1) << c.name;
        EXPECT_TRUE(s.Problems[0].startsWith(QStringLiteral("MQTT: "))) << c.name;
        // Most rows give a fragment of the message, the first one nearly all of it. Control
        // characters must be shown escaped, a tab as backslash and t, so that the message stays on
        // one readable line.
        EXPECT_TRUE(s.Problems[0].contains(QString::fromUtf8(c.told))) << c.name << ": " << s.Problems[0].toStdString();
    }

    // A sensor id keeps its cleaning into "_", but a control character in
    // it is a mistake worth a word.
    const MqttSettings tab = fromIni("[MQTT]\r\nSensorId=de\tsk\r\n");
    ASSERT_EQ(tab.Problems.size(), 1);
    EXPECT_TRUE(tab.Problems[0].contains(QStringLiteral("SensorId \"de\\tsk\""))) << tab.Problems[0].toStdString();
    // The tab is replaced like other unfit characters, so "de\tsk" still yields the usable id
    // de_sk along with the message.
    EXPECT_EQ(MqttSensorId(tab, QStringLiteral("host"), 1).toStdString(), "de_sk");
    // A space and a slash are cleaned in the same way, but silently.
    EXPECT_TRUE(fromIni("[MQTT]\r\nSensorId=room 12/east\r\n").Problems.isEmpty());
}

TEST(MqttSettingsTest, PasswordFileOnlyItsOwnerMayReadIsUsed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("password"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The password is the first line without its line ending; the carriage return and the second
    // line are there to catch a reader that keeps too much.
    file.write("s3cret\r\nsecond line\n");
    // Closing writes out what QFile has buffered; without it the reads below could find an empty
    // file.
    file.close();
    const QByteArray name = QFile::encodeName(path);

    const struct {
        const char* name;
        // Any bit for group or others is enough to be refused, even 0602, where others may write
        // but not read.
        mode_t mode;
        bool accepted;
    } cases[] = {
        {"owner only", 0600, true},       {"owner read only", 0400, true},   {"group may read", 0640, false},
        {"others may read", 0604, false}, {"others may write", 0602, false},
    };
    for (const auto& c : cases) {
        // If the mode could not be set, the row would silently test the mode of the row before it,
        // so the test stops.
        ASSERT_EQ(::chmod(name.constData(), c.mode), 0);
        const PasswordOrError read = ReadPasswordFile(path);
        EXPECT_EQ(read.password.has_value(), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(read.password->toStdString(), "s3cret") << c.name;
        } else {
            EXPECT_TRUE(read.error.contains(QStringLiteral("chmod 600"))) << c.name;
            // The error text may be shown to the user or logged, so it must not quote the content
            // of the file.
            EXPECT_FALSE(read.error.contains(QStringLiteral("s3cret"))) << c.name;
        }
    }
    EXPECT_FALSE(ReadPasswordFile(dir.filePath(QStringLiteral("missing"))).password);
    // QTemporaryDir creates its folder for the owner alone, so the refusal cannot come from group
    // or other permission bits.
    EXPECT_FALSE(ReadPasswordFile(dir.path()).password) << "a folder is no password file";
}

#include <gtest/gtest.h>

#include <QObject>
#include <QTimeZone>
#include <sys/stat.h>

#include "broker.h"
#include "mqtt/mqtt_publisher.h"

using namespace co2;
using namespace co2::test;

namespace {

MqttSettings settingsFor(quint16 port)
{
    MqttSettings s;
    s.Enable = true;
    s.Host = QStringLiteral("127.0.0.1");
    s.Port = port;
    s.SensorId = QStringLiteral("room1");
    return s;
}

MqttReading reading(int co2)
{
    MqttReading r;
    r.co2 = co2;
    r.temperature = 21.5;
    r.time = QDateTime(QDate(2026, 12, 15), QTime(8, 0), QTimeZone(0));
    r.label = QStringLiteral("Lab");
    r.usbNumber = 1;
    return r;
}

MqttDevice labDevice(bool celsius = true)
{
    MqttDevice d;
    d.name = QStringLiteral("CO2 monitor room1");
    d.label = QStringLiteral("Lab");
    d.celsius = celsius;
    d.expireAfterSeconds = 16;
    return d;
}

// What the publisher told, in order.
struct Reports {
    QObject context;
    std::vector<std::pair<QString, bool>> lines;
    MqttReport sink()
    {
        return [this](const QString& text, bool error) { lines.emplace_back(text, error); };
    }
    int errorsContaining(const QString& part) const
    {
        int n = 0;
        for (const auto& [text, error] : lines)
            n += error && text.contains(part);
        return n;
    }
};

const std::string Reading = "co2monitor/room1/reading";
const std::string Availability = "co2monitor/room1/availability";

}  // namespace

TEST(MqttBrokerTest, ReadingsAvailabilityAndDiscoveryReachTheBroker)
{
    Broker broker;
    Subscriber sub(broker.port());
    ASSERT_TRUE(sub.connected);
    Reports reports;
    {
        MqttPublisher publisher(settingsFor(broker.port()), QStringLiteral("room1"), labDevice(), &reports.context,
                                reports.sink());
        ASSERT_TRUE(waitFor([&] { return publisher.connected(); }));
        for (int co2 = 400; co2 < 405; ++co2)
            publisher.PublishReading(reading(co2));
        ASSERT_TRUE(sub.waitUntil([&] { return sub.on(Reading).size() == 5; }));
        const std::vector<Received> readings = sub.on(Reading);
        EXPECT_EQ(readings[0].payload.toStdString(),
                  "{\"co2\":400,\"label\":\"Lab\",\"temperature\":21.5,\"time\":\"2026-12-15T08:00:00+00:00\","
                  "\"unit\":\"\xC2\xB0"
                  "C\",\"usb\":1}");
        for (std::size_t i = 0; i < readings.size(); ++i) {
            EXPECT_TRUE(readings[i].payload.startsWith("{\"co2\":" + QByteArray::number(400 + int(i)) + ","))
                << "in order";
            EXPECT_FALSE(readings[i].retain);
        }
        ASSERT_FALSE(sub.on(Availability).empty());
        EXPECT_EQ(sub.on(Availability).back().payload, "online");
        ASSERT_TRUE(sub.waitUntil([&] {
            return !sub.on("homeassistant/sensor/co2monitor_room1/co2/config").empty()
                   && !sub.on("homeassistant/sensor/co2monitor_room1/temperature/config").empty();
        }));
        EXPECT_TRUE(sub.on("homeassistant/sensor/co2monitor_room1/co2/config")
                        .back()
                        .payload.contains("\"name\":\"CO2 monitor room1\""));
        EXPECT_EQ(publisher.dropped(), 0u);
    }
    // An orderly end says so itself.
    ASSERT_TRUE(sub.waitUntil([&] { return sub.on(Availability).back().payload == "offline"; }));
    EXPECT_EQ(reports.errorsContaining(QString()), 0);
}

// With Retain on, a subscriber that comes later still gets the last reading,
// and the availability and discovery messages are retained always.
TEST(MqttBrokerTest, RetainedMessagesReachALateSubscriber)
{
    Broker broker;
    Reports reports;
    MqttSettings settings = settingsFor(broker.port());
    settings.Retain = true;
    MqttPublisher publisher(settings, QStringLiteral("room1"), labDevice(), &reports.context, reports.sink());
    publisher.PublishReading(reading(777));
    ASSERT_TRUE(waitFor([&] { return publisher.published() >= 4; }));  // online, two discoveries, the reading

    Subscriber late(broker.port());
    ASSERT_TRUE(late.waitUntil([&] { return !late.on(Reading).empty() && !late.on(Availability).empty(); }));
    EXPECT_TRUE(late.on(Reading).back().retain);
    EXPECT_TRUE(late.on(Reading).back().payload.startsWith("{\"co2\":777,"));
    EXPECT_TRUE(late.on(Availability).back().retain);
}

// The broker goes away: nothing blocks, the queue keeps its bound and counts
// what it lets go, the failure is told once, and after the broker is back
// only the newest reading arrives: the older ones would come in one burst,
// each stamped by home automation with the time of the burst.
TEST(MqttBrokerTest, OnlyTheNewestReadingGoesOutAfterTheBrokerIsBack)
{
    auto broker = std::make_unique<Broker>();
    const quint16 port = broker->port();
    Reports reports;
    MqttPublisher publisher(settingsFor(port), QStringLiteral("room1"), labDevice(), &reports.context, reports.sink());
    ASSERT_TRUE(waitFor([&] { return publisher.connected(); }));
    broker.reset();
    ASSERT_TRUE(waitFor([&] { return !publisher.connected(); }));

    const int extra = 25;
    for (int i = 0; i < int(MqttPublisher::QueueLimit) + extra; ++i)
        publisher.PublishReading(reading(i));
    EXPECT_EQ(publisher.dropped(), quint64(extra));
    settle(3000);  // several retries while the broker is away
    EXPECT_LE(reports.errorsContaining(QStringLiteral("cannot connect")), 1);

    // Subscribed before the publisher is back: the next retry comes within
    // the longest pause, however slow the build.
    Broker back("allow_anonymous true\nmax_queued_messages 0\n", port);
    Subscriber sub(port, Reading.c_str());
    ASSERT_TRUE(sub.connected);
    const QByteArray newest = "{\"co2\":" + QByteArray::number(int(MqttPublisher::QueueLimit) + extra - 1) + ",";
    ASSERT_TRUE(sub.waitUntil([&] { return !sub.messages.empty(); }, MqttPublisher::LongestRetryMs + 15000));
    sub.pump(1000);
    ASSERT_EQ(sub.messages.size(), 1u);
    EXPECT_TRUE(sub.messages.back().payload.startsWith(newest)) << sub.messages.back().payload.toStdString();
    ASSERT_TRUE(waitFor([&] { return !reports.lines.empty() && reports.lines.back().first.contains("connected to"); }));
    const int skipped = int(MqttPublisher::QueueLimit) - 1 + extra;
    EXPECT_TRUE(reports.lines.back().first.contains(QStringLiteral("%1 messages were dropped").arg(skipped)))
        << reports.lines.back().first.toStdString();

    // Readings taken while connected all go out, in order.
    for (int i = 0; i < 5; ++i)
        publisher.PublishReading(reading(2000 + i));
    ASSERT_TRUE(sub.waitUntil([&] { return sub.messages.size() == 6; }));
    EXPECT_TRUE(sub.messages.back().payload.startsWith("{\"co2\":2004,"));
}

// Errors at connecting are told once, clearly, and never hold up the caller;
// the password never appears in what is told.
TEST(MqttBrokerTest, ConnectionFailuresAreToldOnce)
{
    QTemporaryDir dir;
    const QString passwordFile = dir.filePath(QStringLiteral("password"));
    {
        QFile f(passwordFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("wrong-password\n");
    }
    const QByteArray passwordName = QFile::encodeName(passwordFile);

    // A broker that wants a login the publisher does not have.
    Broker guarded("allow_anonymous false\npassword_file " + QFile::encodeName(dir.filePath("users")) + "\n", 0);
    QProcess::execute(QStringLiteral("mosquitto_passwd"),
                      {QStringLiteral("-b"), QStringLiteral("-c"), dir.filePath("users"), QStringLiteral("user"),
                       QStringLiteral("right-password")});
    guarded.stop();
    ASSERT_TRUE(guarded.start());

    const struct {
        const char* name;
        QString host;
        quint16 port;
        mode_t passwordMode;
        const char* told;
    } cases[] = {
        {"login refused", QStringLiteral("127.0.0.1"), guarded.port(), 0600, "refused the connection"},
        {"password file readable by others", QStringLiteral("127.0.0.1"), guarded.port(), 0644, "chmod 600"},
        {"host does not resolve", QStringLiteral("no-such-host.invalid"), guarded.port(), 0600, "cannot connect"},
        {"nobody listens", QStringLiteral("127.0.0.1"), freeLoopbackPort(), 0600, "cannot connect"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(::chmod(passwordName.constData(), c.passwordMode), 0);
        MqttSettings s = settingsFor(c.port);
        s.Host = c.host;
        s.Username = QStringLiteral("user");
        s.PasswordFile = passwordFile;
        Reports reports;
        MqttPublisher publisher(s, QStringLiteral("room1"), labDevice(), &reports.context, reports.sink());
        publisher.PublishReading(reading(500));  // returns at once whatever the broker does
        EXPECT_TRUE(waitFor([&] { return reports.errorsContaining(QString::fromLatin1(c.told)) > 0; })) << c.name;
        settle(1500);  // a retry or two
        EXPECT_EQ(reports.errorsContaining(QString::fromLatin1(c.told)), 1) << c.name;
        EXPECT_FALSE(publisher.connected()) << c.name;
        for (const auto& [text, error] : reports.lines)
            EXPECT_FALSE(text.contains(QStringLiteral("password\n")) || text.contains(QStringLiteral("wrong-password")))
                << c.name;
    }
}

namespace {

bool run(const QString& folder, const QStringList& arguments)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), arguments);
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

// A CA and a server certificate for 127.0.0.1 signed by it, and a second CA
// that signed nothing.
bool makeCertificates(const QString& folder)
{
    QFile ext(folder + QStringLiteral("/ext.cnf"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("subjectAltName=IP:127.0.0.1\n");
    ext.close();
    const auto ca = [&](const char* name) {
        return run(folder, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                            QStringLiteral("/CN=%1").arg(QLatin1String(name)), "-keyout",
                            QStringLiteral("%1.key").arg(QLatin1String(name)), "-out",
                            QStringLiteral("%1.pem").arg(QLatin1String(name))});
    };
    return ca("ca") && ca("other-ca")
           && run(folder, {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", "server.key",
                           "-out", "server.csr"})
           && run(folder, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                           "-days", "2", "-extfile", "ext.cnf", "-out", "server.pem"});
}

}  // namespace

// TLS with a generated CA: the right CA connects and publishes; a wrong CA
// or a CA file that is not there is told once and never connects.
TEST(MqttBrokerTest, TlsConnectsOnlyWithTheRightCa)
{
    QTemporaryDir certs;
    ASSERT_TRUE(makeCertificates(certs.path()));
    const QByteArray dir = QFile::encodeName(certs.path());
    Broker broker("allow_anonymous true\ncafile " + dir + "/ca.pem\ncertfile " + dir + "/server.pem\nkeyfile " + dir
                  + "/server.key\n");

    const struct {
        const char* name;
        const char* caFile;
        bool connects;
    } cases[] = {
        {"right CA", "ca.pem", true},
        {"wrong CA", "other-ca.pem", false},
        {"missing CA file", "missing.pem", false},
    };
    for (const auto& c : cases) {
        MqttSettings s = settingsFor(broker.port());
        s.TLSCAFile = certs.filePath(QString::fromLatin1(c.caFile));
        Reports reports;
        MqttPublisher publisher(s, QStringLiteral("room1"), labDevice(), &reports.context, reports.sink());
        publisher.PublishReading(reading(600));
        if (c.connects) {
            EXPECT_TRUE(waitFor([&] { return publisher.published() >= 4; })) << c.name;
            EXPECT_EQ(reports.errorsContaining(QString()), 0) << c.name;
        } else {
            EXPECT_TRUE(waitFor([&] { return reports.errorsContaining(QString()) > 0; })) << c.name;
            settle(1500);
            EXPECT_EQ(reports.errorsContaining(QString()), 1) << c.name;
            EXPECT_FALSE(publisher.connected()) << c.name;
        }
    }
}

// A topic the client library will not take (here a control character that
// the settings reader would have caught) costs that message only: it is
// dropped, counted and told once, and never stands in front of the rest.
TEST(MqttBrokerTest, MessagesTheLibraryRefusesAreDroppedCountedAndToldOnce)
{
    Broker broker;
    Subscriber sub(broker.port());
    ASSERT_TRUE(sub.connected);
    Reports reports;
    MqttSettings settings = settingsFor(broker.port());
    settings.TopicPrefix = QStringLiteral("co2\tmon");
    MqttPublisher publisher(settings, QStringLiteral("room1"), labDevice(), &reports.context, reports.sink());
    for (int co2 = 400; co2 < 405; ++co2)
        publisher.PublishReading(reading(co2));
    ASSERT_TRUE(waitFor([&] { return publisher.connected(); }));
    // The availability and the five readings.
    ASSERT_TRUE(waitFor([&] { return publisher.dropped() == 6; })) << publisher.dropped();
    for (int co2 = 405; co2 < 410; ++co2)
        publisher.PublishReading(reading(co2));
    EXPECT_TRUE(waitFor([&] { return publisher.dropped() == 11; })) << publisher.dropped();

    // The discovery messages, on topics of their own, still go out.
    EXPECT_TRUE(sub.waitUntil([&] { return !sub.on("homeassistant/sensor/co2monitor_room1/co2/config").empty(); }));
    EXPECT_EQ(reports.errorsContaining(QStringLiteral("\"co2\\tmon/room1/reading\" cannot be sent")), 1);
    EXPECT_EQ(reports.errorsContaining(QStringLiteral("\"co2\\tmon/room1/availability\" cannot be sent")), 1);
    EXPECT_EQ(reports.errorsContaining(QString()), 2);
    EXPECT_TRUE(publisher.connected());
}

// A listener that is no broker: one that takes the connection and never
// answers, and one whose queue is full so that the connect itself waits, are
// given up after the connect time-out; one that closes the connection before
// answering is told at once. Each is told once however often it is retried.
TEST(MqttBrokerTest, ABrokerThatDoesNotAnswerTheConnectIsTold)
{
    enum class Listener { Silent, Closes, QueueFull };
    const struct {
        const char* name;
        Listener listener;
        const char* told;
    } cases[] = {
        {"accepts and says nothing", Listener::Silent, "no answer from the broker within 0.3 s"},
        {"accepts and closes", Listener::Closes, "the connection was closed before the broker answered"},
        {"neither accepts nor refuses", Listener::QueueFull, "no answer from the broker within 0.3 s"},
    };
    for (const auto& c : cases) {
        QTcpServer listener;
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
        StuckListener stuck;
        ASSERT_NE(stuck.port, 0);
        int accepted = 0;
        QObject::connect(&listener, &QTcpServer::newConnection, [&] {
            while (QTcpSocket* socket = listener.nextPendingConnection()) {
                ++accepted;
                if (c.listener == Listener::Closes)
                    QObject::connect(socket, &QTcpSocket::readyRead, socket, &QTcpSocket::close);
            }
        });
        Reports reports;
        MqttPublisher publisher(settingsFor(c.listener == Listener::QueueFull ? stuck.port : listener.serverPort()),
                                QStringLiteral("room1"), labDevice(), &reports.context, reports.sink(), 300);
        publisher.PublishReading(reading(500));
        EXPECT_TRUE(waitFor([&] { return reports.errorsContaining(QString::fromLatin1(c.told)) > 0; })) << c.name;
        settle(3500);  // retried after 1 s and again after 2 s more
        if (c.listener != Listener::QueueFull) {
            EXPECT_GE(accepted, 3) << c.name;
        }
        EXPECT_EQ(reports.errorsContaining(QString()), 1) << c.name;
        EXPECT_EQ(reports.errorsContaining(QString::fromLatin1(c.told)), 1) << c.name;
        EXPECT_FALSE(publisher.connected()) << c.name;
    }
}

// What home automation sees of one sensor's life, in order: the
// announcement before the first state, in the unit in use from the first
// message; "offline" once the sensor falls silent and "online" with the
// next reading; the device's name and ids unchanged when its label becomes
// known.
TEST(MqttBrokerTest, HomeAutomationSeesTheSensorsLifeInOrder)
{
    Broker broker;
    Subscriber sub(broker.port());
    ASSERT_TRUE(sub.connected);
    Reports reports;
    MqttDevice device = labDevice(false);
    device.label.clear();
    MqttPublisher publisher(settingsFor(broker.port()), QStringLiteral("room1"), device, &reports.context,
                            reports.sink());
    ASSERT_TRUE(waitFor([&] { return publisher.connected(); }));
    sub.pump(300);
    EXPECT_TRUE(sub.on("homeassistant/sensor/co2monitor_room1/temperature/config").empty())
        << "announced before anything is known of the sensor";

    MqttReading first = reading(500);
    first.temperature.reset();
    first.celsius = false;
    device.label = QStringLiteral("Lab");
    publisher.SetDevice(device);
    publisher.PublishReading(first);
    ASSERT_TRUE(sub.waitUntil([&] { return !sub.on(Reading).empty(); }));
    const auto indexOf = [&](const std::string& topic) {
        for (std::size_t i = 0; i < sub.messages.size(); ++i)
            if (sub.messages[i].topic == topic)
                return int(i);
        return -1;
    };
    const std::string temperatureConfig = "homeassistant/sensor/co2monitor_room1/temperature/config";
    ASSERT_GE(indexOf(temperatureConfig), 0);
    EXPECT_LT(indexOf(temperatureConfig), indexOf(Reading));
    EXPECT_LT(indexOf(Availability), indexOf(Reading));
    const QByteArray config = sub.on(temperatureConfig).front().payload;
    EXPECT_TRUE(config.contains("\"unit_of_measurement\":\"\xC2\xB0"
                                "F\""))
        << config.toStdString();
    EXPECT_TRUE(config.contains("\"expire_after\":16")) << config.toStdString();
    EXPECT_EQ(sub.on(temperatureConfig).size(), 1u);
    EXPECT_FALSE(sub.on(Reading).front().payload.contains("null")) << sub.on(Reading).front().payload.toStdString();
    EXPECT_EQ(sub.on(Availability).back().payload, "online");

    publisher.SensorSilent();
    ASSERT_TRUE(sub.waitUntil([&] { return sub.on(Availability).back().payload == "offline"; }));
    publisher.PublishReading(reading(510));
    ASSERT_TRUE(sub.waitUntil([&] { return sub.on(Reading).size() == 2; }));
    EXPECT_EQ(sub.on(Availability).back().payload, "online");
    EXPECT_EQ(sub.on(temperatureConfig).size(), 1u) << "nothing changed, nothing announced again";
}

// A sensor id given up (another id, other prefixes) takes its retained
// messages with it: no ghost device stays in home automation.
TEST(MqttBrokerTest, ARetiredSensorIdLeavesNoRetainedMessages)
{
    Broker broker;
    Reports reports;
    MqttSettings settings = settingsFor(broker.port());
    settings.Retain = true;
    {
        MqttPublisher publisher(settings, QStringLiteral("room1"), labDevice(), &reports.context, reports.sink());
        publisher.PublishReading(reading(700));
        ASSERT_TRUE(waitFor([&] { return publisher.published() >= 4; }));
        publisher.Retire();
    }
    // A late subscriber gets what the broker retains: nothing of room1.
    Subscriber late(broker.port());
    ASSERT_TRUE(late.connected);
    late.pump(500);
    for (const Received& r : late.messages)
        EXPECT_FALSE(r.payload.size() > 0 && r.retain) << r.topic;

    // Without Retire the device stays, "offline".
    {
        MqttPublisher publisher(settings, QStringLiteral("room2"), labDevice(), &reports.context, reports.sink());
        publisher.PublishReading(reading(701));
        ASSERT_TRUE(waitFor([&] { return publisher.published() >= 4; }));
    }
    Subscriber later(broker.port());
    ASSERT_TRUE(later.waitUntil([&] {
        return !later.on("homeassistant/sensor/co2monitor_room2/co2/config").empty()
               && !later.on("co2monitor/room2/availability").empty();
    }));
    EXPECT_EQ(later.on("co2monitor/room2/availability").back().payload, "offline");
}

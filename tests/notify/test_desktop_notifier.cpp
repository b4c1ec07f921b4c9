/*
 * Tests the DesktopNotifier against two kinds of notification service on buses of their own. The
 * first fixture starts a bare dbus-daemon and plays the service inside the test process, so that
 * answers can be recorded, delayed or refused. The second runs Xvfb, a session bus and dunst, and
 * asks dunstctl what is on the screen and in the history. In both, readings pass through an
 * AirNoticeTracker to the notifier, and a QSignalSpy on callEnded tells when a call is over and
 * whether it was shown. Tests are skipped where the needed tools are missing.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <vector>

#include "notify/air_notice_tracker.h"
#include "notify/desktop_notifier.h"
#include "support/event_wait.h"

using namespace co2;

namespace {

// A private session bus: a real dbus-daemon that activates no services, so
// that no notification daemon installed on the machine answers for the test.
class PrivateBus {
public:
    // Each step that fails returns early and leaves address empty, which the fixture takes as the
    // sign to skip.
    PrivateBus()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return;
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // The daemon creates its socket inside the temporary directory, put in for %1. The policy
        // lets each client own names, without which registerService could not take the
        // notification name.
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                  "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                       .arg(m_dir.path())
                       .toUtf8());
        // Closing writes the buffered text out before the daemon reads the file.
        file.close();
        // With --nofork the daemon stays the child that QProcess holds, so that stop can reach it.
        // It prints its address to standard output, descriptor 1.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000))
            return;
        // Waits up to 50 times 100 ms, about 5 seconds, for a whole line, since data can arrive in
        // pieces. If none comes, readLine gives nothing and address stays empty.
        for (int i = 0; i < 50 && !m_daemon.canReadLine(); ++i)
            m_daemon.waitForReadyRead(100);
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus() { stop(); }

    // The bus goes away under its clients.
    void stop()
    {
        // A test may stop the bus itself before the destructor does it again; the second call then
        // returns here.
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }

    QString address;  // empty: no bus could be started

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
};

// The arguments of one Notify call that the tests look at. A replacesId of 0 asks for a new
// notice, any other value names the one to replace.
struct NotifyCall {
    QString appName;
    uint replacesId;
    QString icon;
    QString summary;
    QString body;
    QVariantMap hints;
};

// The notification service as the test plays it: records each call and
// answers with a new id, late or with an error when told to.
class TestNotificationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    std::vector<NotifyCall> calls;
    // 0 answers at once; a positive value delays the answer without blocking the event loop.
    int answerAfterMs = 0;
    bool failing = false;

public slots:
    // Exported over D-Bus as a slot, so the order and types of the parameters form the method's
    // signature on the bus. Changing them would make the notifier's calls miss it.
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        (void)actions;
        (void)timeout;
        // Recorded before the failing check, so refused calls appear in calls too.
        calls.push_back({appName, replacesId, icon, summary, body, hints});
        // A replaced notice keeps its id, and a new one gets the next number: the first is 101. A
        // refused new call uses up a number as well.
        const uint id = replacesId ? replacesId : ++m_lastId;
        if (failing) {
            // Once an error reply is sent, Qt D-Bus ignores the slot's return value.
            sendErrorReply(QDBusError::Failed, QStringLiteral("the test service says no"));
            return 0;
        }
        if (answerAfterMs > 0) {
            // Tells Qt D-Bus not to answer with the return value. The message and the connection
            // can be asked for only while the slot runs, so the reply is built here and the
            // timer's lambda keeps copies of both.
            setDelayedReply(true);
            const QDBusMessage reply = message().createReply(id);
            QDBusConnection bus = connection();
            QTimer::singleShot(answerAfterMs, this, [bus, reply]() mutable { bus.send(reply); });
            return 0;
        }
        return id;
    }

private:
    uint m_lastId = 100;
};

// Gives each test its own bus with two connections, one for the service and one for the notifier,
// so that they meet as separate clients. The service runs in the test's own thread, so a wait for
// an answer has to let events run.
class DesktopNotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here leaves out the test body but still runs TearDown, with both connections
        // null.
        if (bus.address.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus-daemon)";
        // Qt keeps connections by name for the whole process and returns the existing one when a
        // name is used again. The counter therefore goes up for each test: service1 and client1,
        // then service2 and client2.
        serviceBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address, QStringLiteral("service%1").arg(++s_connections)));
        clientBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address, QStringLiteral("client%1").arg(s_connections)));
        ASSERT_TRUE(serviceBus->isConnected());
        ASSERT_TRUE(clientBus->isConnected());
    }
    void TearDown() override
    {
        if (serviceBus) {
            QDBusConnection::disconnectFromBus(serviceBus->name());
            QDBusConnection::disconnectFromBus(clientBus->name());
        }
    }

    // Called by the tests and not by SetUp, so that a test can begin while nobody owns the name.
    // The object is registered before the name, so a caller who sees the name also finds the
    // object.
    void registerService()
    {
        ASSERT_TRUE(serviceBus->registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                               QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(serviceBus->registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    // Sends and waits until the call has ended; whether it was shown.
    static bool ended(QSignalSpy& spy, int count)
    {
        // count is the total since the spy was made, not the number of new calls. False means that
        // 10 seconds passed first.
        return co2::test::waitForEvents([&] { return spy.count() >= count; }, 10000);
    }

    // Static, because googletest builds a new fixture object for each test.
    static inline int s_connections = 0;
    // Declared before the connections and the service, so it is destroyed after them.
    PrivateBus bus;
    std::unique_ptr<QDBusConnection> serviceBus;
    std::unique_ptr<QDBusConnection> clientBus;
    TestNotificationService service;
};

uchar urgencyOf(const NotifyCall& call)
{
    // A missing hint gives 0, which differs from the 1 and 2 the tests expect.
    return call.hints.value(QStringLiteral("urgency")).value<uchar>();
}

// Counts the lines the notifier prints.
class WarningCounter {
public:
    // The count starts at zero with each counter. Messages are swallowed while it lives, and the
    // destructor puts the earlier handler back.
    WarningCounter() { s_count = 0, m_previous = qInstallMessageHandler(&count); }
    ~WarningCounter() { qInstallMessageHandler(m_previous); }
    int lines() const { return s_count; }

private:
    // Qt takes a plain function pointer as handler, so the count has to be static. It takes in Qt
    // messages of every type from the whole process, so a test that checks the number must cause
    // no other output.
    static void count(QtMsgType, const QMessageLogContext&, const QString&) { ++s_count; }
    static inline int s_count = 0;
    QtMessageHandler m_previous = nullptr;
};

}  // namespace

TEST_F(DesktopNotifierTest, CrossingsBecomeOneNoticeThatReplacesTheLast)
{
    registerService();
    DesktopNotifier notifier(*clientBus);
    QSignalSpy spy(&notifier, &DesktopNotifier::callEnded);
    AirNoticeTracker tracker;
    const AirNoticeRules rules{{1000, 1500}, 50, 10};
    // ppm, minute: level 1, hovering, level 2, the way back, a rise within
    // the pause, and one after it.
    const std::pair<int, int> readings[] = {{900, 0},  {1050, 1}, {990, 2},  {1030, 3}, {1600, 4},
                                            {1200, 5}, {940, 6},  {1100, 8}, {900, 12}, {1100, 13}};
    int sent = 0;
    for (const auto& [ppm, minute] : readings) {
        if (const std::optional<AirNotice> notice = tracker.observe(BandOf(ppm, rules.levels), ppm, rules,
                                                                    std::uint32_t(minute) * 60000u)) {
            notifier.sendAirNotice(*notice, false);
            // Waiting for each answer lets the next notice name the id the service gave, and keeps
            // a newer notice from taking the place of one that still waits.
            ASSERT_TRUE(ended(spy, ++sent));
        }
    }
    struct Expected {
        const char* summary;
        const char* body;
        uchar urgency;
        uint replacesId;
    };
    // Four of the ten readings are told. 1050 at minute 1 is new and gets id 101, which the later
    // ones replace. 940 is below 950, so the air is fine again. 1100 at minute 8 is only 7 minutes
    // after the first level 1 notice and stays silent, as does its way back at minute 12; at
    // minute 13 the pause is over.
    const Expected expected[] = {
        {"CO2 1,050 ppm", "Time to air the room", 1, 0},
        {"CO2 1,600 ppm", "Time to air the room", 2, 101},
        {"CO2 940 ppm", "Air is fine again", 1, 101},
        {"CO2 1,100 ppm", "Time to air the room", 1, 101},
    };
    // Stops the test on a wrong number, since the loop indexes calls by the expected rows.
    ASSERT_EQ(service.calls.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const NotifyCall& call = service.calls[i];
        EXPECT_EQ(call.appName, QStringLiteral("co2monitor"));
        EXPECT_EQ(call.icon, QStringLiteral("co2monitor"));
        EXPECT_EQ(call.summary, QString::fromUtf8(expected[i].summary));
        EXPECT_EQ(call.body, QString::fromUtf8(expected[i].body));
        EXPECT_EQ(urgencyOf(call), expected[i].urgency);
        EXPECT_EQ(call.replacesId, expected[i].replacesId);
    }
    EXPECT_EQ(notifier.shownId(), 101u);
}

TEST_F(DesktopNotifierTest, SlowServiceNeverBlocksAndOnlyTheNewestWaits)
{
    registerService();
    service.answerAfterMs = 400;
    DesktopNotifier notifier(*clientBus);
    QSignalSpy spy(&notifier, &DesktopNotifier::callEnded);
    QElapsedTimer timer;
    timer.start();
    notifier.send(QStringLiteral("first"), QString(), NoticeUrgency::Normal);
    notifier.send(QStringLiteral("second"), QString(), NoticeUrgency::Normal);
    notifier.send(QStringLiteral("third"), QString(), NoticeUrgency::Critical);
    // The limit is half of the 400 ms the service takes, so a send that waited for even one answer
    // would exceed it.
    EXPECT_LT(timer.elapsed(), 200) << "send waited for the service";
    EXPECT_TRUE(notifier.callInFlight());
    // Three sends make two calls: while the first is out, the third takes the waiting place of the
    // second, which never reaches the service.
    ASSERT_TRUE(ended(spy, 2));
    ASSERT_EQ(service.calls.size(), 2u);
    EXPECT_EQ(service.calls[0].summary, QStringLiteral("first"));
    EXPECT_EQ(service.calls[1].summary, QStringLiteral("third"));
    // The third goes out only after the first is answered, so it can already carry the first one's
    // id.
    EXPECT_EQ(service.calls[1].replacesId, 101u) << "it replaces the one shown meanwhile";
}

TEST_F(DesktopNotifierTest, ErrorsAndAMissingServiceShowNothingAndSayItOnce)
{
    // Made before the notifier, so that lines printed from its construction on are counted.
    WarningCounter warnings;
    DesktopNotifier notifier(*clientBus);
    QSignalSpy spy(&notifier, &DesktopNotifier::callEnded);
    // Nobody owns the name yet.
    notifier.send(QStringLiteral("a"), QString(), NoticeUrgency::Normal);
    ASSERT_TRUE(ended(spy, 1));
    // The signal's first argument says whether the notice was shown.
    EXPECT_FALSE(spy.at(0).at(0).toBool());

    registerService();
    // From here the service exists but refuses, the second way for a call to fail.
    service.failing = true;
    notifier.send(QStringLiteral("b"), QString(), NoticeUrgency::Normal);
    ASSERT_TRUE(ended(spy, 2));
    EXPECT_FALSE(spy.at(1).at(0).toBool());

    service.failing = false;
    notifier.send(QStringLiteral("c"), QString(), NoticeUrgency::Normal);
    ASSERT_TRUE(ended(spy, 3));
    EXPECT_TRUE(spy.at(2).at(0).toBool());
    // The refused call left no id behind, so this one asks for a new notice.
    EXPECT_EQ(service.calls.back().replacesId, 0u);
    // Two calls failed for different reasons, yet only the first failure printed a line.
    EXPECT_EQ(warnings.lines(), 1);
}

TEST_F(DesktopNotifierTest, BusThatGoesAwayOrNeverWasShowsNothing)
{
    registerService();
    WarningCounter warnings;
    DesktopNotifier notifier(*clientBus);
    QSignalSpy spy(&notifier, &DesktopNotifier::callEnded);
    notifier.send(QStringLiteral("before"), QString(), NoticeUrgency::Normal);
    ASSERT_TRUE(ended(spy, 1));
    EXPECT_TRUE(spy.at(0).at(0).toBool());

    bus.stop();
    // The client learns of the lost bus through events, so the sends below wait until its
    // connection reports it.
    ASSERT_TRUE(co2::test::waitForEvents([&] { return !clientBus->isConnected(); }, 10000));
    QElapsedTimer timer;
    timer.start();
    // The spy already holds the call made before the bus went, so round i waits for entry 2 + i in
    // total and reads index 1 + i.
    for (int i = 0; i < 3; ++i) {
        notifier.send(QStringLiteral("after"), QString(), NoticeUrgency::Normal);
        ASSERT_TRUE(ended(spy, 2 + i));
        EXPECT_FALSE(spy.at(1 + i).at(0).toBool());
    }
    // Three failures within a second show that no send sat out a D-Bus reply timeout.
    EXPECT_LT(timer.elapsed(), 1000);

    // A name that was never connected gives a QDBusConnection that is not connected, with no bus
    // behind it at all.
    DesktopNotifier nowhere(QDBusConnection(QStringLiteral("never connected")));
    QSignalSpy nowhereSpy(&nowhere, &DesktopNotifier::callEnded);
    nowhere.send(QStringLiteral("x"), QString(), NoticeUrgency::Normal);
    // Checked without waiting: callEnded has to come before send returns.
    EXPECT_EQ(nowhereSpy.count(), 1);
    EXPECT_EQ(warnings.lines(), 2) << "one line for each notifier";
}

namespace {

// A desktop as a user has it: Xvfb, a session bus of dbus-daemon's own
// session configuration, and the dunst notification daemon on it, whose
// dunstctl tells what it shows and what it keeps in its history. The X
// display is the one CO2_TEST_X_DISPLAY names (a number), else the first
// free one.
class NoticeDesktop {
public:
    NoticeDesktop()
    {
        // The first tool not found ends the construction before a process is started, and names
        // the package to install.
        for (const char* tool : {"Xvfb", "dbus-daemon", "dunst", "dunstctl"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                missing = QStringLiteral("%1 is not installed (Debian packages xvfb, dbus-daemon, dunst)").arg(tool);
                return;
            }
        // The order matters: dunst needs the display and the bus address that the first two steps
        // find. The first failure stops the chain, with its reason in m_why.
        if (!startDisplay() || !startBus() || !startDaemon())
            missing = QStringLiteral("the desktop did not start: ") + m_why;
    }
    ~NoticeDesktop()
    {
        // Stops them in reverse order of their start, so that dunst does not lose its bus or
        // display while it still runs.
        for (QProcess* process : {&m_dunst, &m_bus, &m_x}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            // Asks politely first, and kills after 5 seconds. The last wait collects a killed
            // process before its QProcess is destroyed.
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished(5000);
        }
    }

    // What `dunstctl count` says: "displayed", "history" or "waiting".
    int count(const char* what) { return dunstctl({QStringLiteral("count"), QString::fromLatin1(what)}).toInt(); }

    // The history, newest first: summary and body of each notice it keeps.
    std::vector<std::pair<QString, QString>> history()
    {
        std::vector<std::pair<QString, QString>> notices;
        // dunstctl prints an object whose data is a list of lists, with the notices in the first.
        // Each field of a notice is an object again, with its value under data. Missing parts read
        // as empty, not as an error.
        const QJsonDocument json = QJsonDocument::fromJson(dunstctl({QStringLiteral("history")}).toUtf8());
        for (const QJsonValue& notice : json[QStringLiteral("data")][0].toArray())
            notices.emplace_back(notice[QStringLiteral("summary")][QStringLiteral("data")].toString(),
                                 notice[QStringLiteral("body")][QStringLiteral("data")].toString());
        return notices;
    }

    // The user closes the newest notice shown.
    void closeByHand() { dunstctl({QStringLiteral("close")}); }

    QString missing;  // empty: the desktop runs
    QString busAddress;

private:
    bool startDisplay()
    {
        const QByteArray chosen = qgetenv("CO2_TEST_X_DISPLAY");
        QStringList arguments{QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24"),
                              QStringLiteral("-nolisten"), QStringLiteral("tcp")};
        if (!chosen.isEmpty()) {
            // A value of 7 becomes display ":7", which has to stand first among the arguments.
            m_display = QLatin1Char(':') + QString::fromLatin1(chosen);
            arguments.prepend(m_display);
        } else {
            // Xvfb picks a free display itself and writes its number to standard output.
            arguments << QStringLiteral("-displayfd") << QStringLiteral("1");
        }
        m_x.start(QStringLiteral("Xvfb"), arguments);
        if (!m_x.waitForStarted(5000))
            return because("Xvfb");
        if (m_display.isEmpty()) {
            for (int i = 0; i < 100 && !m_x.canReadLine(); ++i)
                m_x.waitForReadyRead(100);
            // The colon is there even when no number was read, so only a size above 1 means that a
            // display was chosen.
            m_display = QLatin1Char(':') + QString::fromLatin1(m_x.readLine()).trimmed();
            return m_display.size() > 1 || because("Xvfb chose no display");
        }
        // A display of a number given: ready once its socket is there.
        const QString socket = QStringLiteral("/tmp/.X11-unix/X") + m_display.mid(1);
        // The wait returns as soon as the socket exists; after 10 seconds without it, the start
        // counts as failed.
        return co2::test::waitForEvents([&] { return QFileInfo::exists(socket); }, 10000) || because("Xvfb socket");
    }

    bool startBus()
    {
        // Here --session loads the installed session configuration, unlike the private bus with
        // its own file.
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted(5000))
            return because("dbus-daemon");
        for (int i = 0; i < 100 && !m_bus.canReadLine(); ++i)
            m_bus.waitForReadyRead(100);
        busAddress = QString::fromUtf8(m_bus.readLine()).trimmed();
        return !busAddress.isEmpty() || because("dbus-daemon printed no address");
    }

    bool startDaemon()
    {
        // Nothing expires by itself: the test says when a notice goes.
        QFile rc(m_dir.filePath(QStringLiteral("dunstrc")));
        if (!rc.open(QIODevice::WriteOnly))
            return because("dunstrc");
        rc.write("[global]\n    history_length = 20\n"
                 "[urgency_low]\n    timeout = 0\n[urgency_normal]\n    timeout = 0\n"
                 "[urgency_critical]\n    timeout = 0\n");
        // The settings must be on disk before dunst starts and reads them.
        rc.close();
        m_dunst.setProcessEnvironment(environment());
        m_dunst.start(QStringLiteral("dunst"), {QStringLiteral("-config"), rc.fileName()});
        if (!m_dunst.waitForStarted(5000))
            return because("dunst");
        // A running process need not own the notification name yet, and a call sent too early
        // would find no service. A connection of its own asks the bus until the name is taken.
        QDBusConnection bus = QDBusConnection::connectToBus(busAddress, QStringLiteral("desktop-probe"));
        const bool owned = co2::test::waitForEvents(
            [&] {
                return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value();
            },
            10000);
        // Frees the connection name. Otherwise the next desktop in this process would get this old
        // connection back instead of one to its own bus.
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop-probe"));
        return owned || because("dunst did not take the notification service");
    }

    // Used for dunst and dunstctl alike, so that both meet on the same display and bus. Without
    // WAYLAND_DISPLAY dunst uses the X display, and the config directory of its own keeps the
    // user's settings out.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        return env;
    }

    QString dunstctl(const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(QStringLiteral("dunstctl"), arguments);
        process.waitForFinished(10000);
        // No output comes back as an empty string, which count turns into 0 and history into an
        // empty list.
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // Always returns false, so that a start step can note its reason and fail in one expression.
    bool because(const char* why)
    {
        m_why = QString::fromLatin1(why);
        return false;
    }

    QTemporaryDir m_dir;
    QProcess m_x;
    QProcess m_bus;
    QProcess m_dunst;
    QString m_display;
    QString m_why;
};

class RealNoticeDaemonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The desktop is a member, so each test gets a new one, with an empty history.
        if (!desktop.missing.isEmpty())
            GTEST_SKIP() << desktop.missing.toStdString();
        bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(desktop.busAddress, QStringLiteral("program")));
        ASSERT_TRUE(bus->isConnected());
    }
    void TearDown() override
    {
        if (bus)
            QDBusConnection::disconnectFromBus(bus->name());
    }

    // Feeds the readings (ppm, minute) through the tracker and the notifier,
    // each notice to its answer.
    void feed(DesktopNotifier& notifier, std::initializer_list<std::pair<int, int>> readings)
    {
        // The spy is new for each feed and counts from zero, while the tracker belongs to the
        // fixture and carries levels and pauses from one feed to the next.
        QSignalSpy spy(&notifier, &DesktopNotifier::callEnded);
        int sent = 0;
        for (const auto& [ppm, minute] : readings)
            if (const std::optional<AirNotice> notice = tracker.observe(BandOf(ppm, rules.levels), ppm, rules,
                                                                        std::uint32_t(minute) * 60000u)) {
                notifier.sendAirNotice(*notice, false);
                ASSERT_TRUE(co2::test::waitForEvents([&] { return spy.count() >= sent + 1; }, 10000));
                // Index sent is the call just ended, because each notice is waited for before the
                // next reading.
                ASSERT_TRUE(spy.at(sent).at(0).toBool());
                ++sent;
            }
    }

    bool shown(int count)
    {
        // Asks dunstctl again and again, since the screen may follow the notifier's call only
        // after a moment.
        return co2::test::waitForEvents([&] { return desktop.count("displayed") == count; }, 10000);
    }

    NoticeDesktop desktop;
    std::unique_ptr<QDBusConnection> bus;
    AirNoticeTracker tracker;
    const AirNoticeRules rules{{1000, 1500}, 50, 10};
};

}  // namespace

// Level 1, then the critical level 2, then the way back: one notice on the
// screen all along, and "Air is fine again" is what stays of it; the
// program's end takes it off, so nothing of this run stands beside the next.
TEST_F(RealNoticeDaemonTest, FineAgainReplacesTheCriticalNoticeAndTheEndClosesIt)
{
    DesktopNotifier notifier(*bus);
    feed(notifier, {{900, 0}, {1050, 1}});
    EXPECT_TRUE(shown(1));
    feed(notifier, {{1600, 2}});
    EXPECT_TRUE(shown(1)) << "the critical notice replaces the first";
    feed(notifier, {{940, 3}});
    EXPECT_TRUE(shown(1)) << "fine again replaces the critical notice";
    EXPECT_EQ(desktop.count("history"), 0) << "nothing was closed: each notice replaced the one before";

    notifier.closeShownNotice();
    EXPECT_TRUE(shown(0));
    // A closed notice moves into the history, so the single entry shows both that one notice
    // existed and which text it had last.
    const auto history = desktop.history();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0], std::make_pair(QStringLiteral("CO2 940 ppm"), QStringLiteral("Air is fine again")));
    EXPECT_EQ(notifier.shownId(), 0u);
}

// The program ends while a critical notice shows: with its answer in, while
// it is still on its way, or after the user dismissed it (then nothing is
// closed, and the next notice is a new one).
TEST_F(RealNoticeDaemonTest, EndOfTheProgramClosesItsCriticalNotice)
{
    struct Case {
        const char* name;
        bool answered;      // the service's answer came before the end
        bool closedByHand;  // the user dismissed the notice before the end
    };
    for (const Case c :
         {Case{"answered", true, false}, Case{"on_its_way", false, false}, Case{"dismissed_by_the_user", true, true}}) {
        SCOPED_TRACE(c.name);
        // The cases share the fixture. With the old tracker, 1600 would be no new crossing, so
        // feed would send nothing and shown(1) would fail.
        tracker = AirNoticeTracker();
        DesktopNotifier notifier(*bus);
        if (c.answered) {
            feed(notifier, {{1600, 0}});
            ASSERT_TRUE(shown(1));
        } else {
            // Goes straight to the notifier and runs no events afterwards, so the answer cannot
            // have been handled when the end comes.
            notifier.sendAirNotice({AirNoticeKind::AboveLevel2, 1600}, false);
            ASSERT_TRUE(notifier.callInFlight());
        }
        if (c.closedByHand) {
            desktop.closeByHand();
            ASSERT_TRUE(shown(0));
            // Apart from the screen, the notifier itself has to hear of the closing and forget the
            // id, or it would later act on a notice that is gone.
            EXPECT_TRUE(co2::test::waitForEvents([&] { return notifier.shownId() == 0; }, 10000))
                << "the service said it closed";
        }
        // In the case still on its way there is no id yet to close by, so the notice can go only
        // once its answer is known. The check on callInFlight below holds this.
        notifier.closeShownNotice();
        EXPECT_TRUE(shown(0));
        EXPECT_EQ(notifier.shownId(), 0u);
        EXPECT_FALSE(notifier.callInFlight());
    }
}

// The program itself, as a user restarts it: a reading above level 2 puts
// up a critical notice, and when the program ends (SIGTERM, as a logout
// does) the notice goes with it.
TEST_F(RealNoticeDaemonTest, TheProgramTakesItsNoticeAlongWhenItEnds)
{
    QTemporaryDir dir;
    QFile ini(dir.filePath(QStringLiteral("co2monitor.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Level 2 is set to 1500, so the simulated 1600 ppm calls for the critical notice.
    ini.write("[Option]\r\nALM1=1000\r\nALM2=1500\r\nDailySave=0\r\nSaveFolder=" + dir.path().toUtf8() + "/\r\n");
    ini.close();
    QFile script(dir.filePath(QStringLiteral("sensor.txt")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("interval 200\n42 12 89 DD 0D 00 00 00\n50 06 40 96 0D 00 00 00\n");  // 23.4 degrees, 1600 ppm
    script.close();

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program needs no display of its own with the offscreen platform, but it must share
    // dunst's bus. HOME and the config directory point into the temporary directory, away from the
    // user's files.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), desktop.busAddress);
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // LC_ALL would override LANG, and the history check below expects the English text.
    env.remove(QStringLiteral("LC_ALL"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(CO2MONITOR_EXECUTABLE),
                  {ini.fileName(), QStringLiteral("--simulate=") + script.fileName()});
    ASSERT_TRUE(program.waitForStarted(10000));
    // If the notice does not come within 30 seconds, the failure shows what the program printed to
    // standard error.
    EXPECT_TRUE(co2::test::waitForEvents([&] { return desktop.count("displayed") == 1; }, 30000))
        << program.readAllStandardError().toStdString();

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(30000));
    // A program that does not handle SIGTERM is ended by the signal, which QProcess reports as a
    // crash. A normal exit with code 0 shows that it shut down by itself.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(shown(0)) << "the critical notice outlived the program";
    const auto history = desktop.history();
    // One entry for the whole run: the program put up a single notice and closed it.
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0], std::make_pair(QStringLiteral("CO2 1,600 ppm"), QStringLiteral("Time to air the room")));
}

#include "test_desktop_notifier.moc"

/*
 * Runs the notifier against a real but private D-Bus daemon, with a notification service played by
 * the test on a second connection. A test sends through the client connection, lets events run
 * until callEnded has been emitted often enough, and then inspects the calls the service recorded.
 * Client and service share one thread, so the service can only answer while the test is waiting.
 * Each test gets its own bus, and is skipped when none can be started.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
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
    // Each early return leaves the address empty, which the fixture takes as the sign to skip the
    // test.
    PrivateBus()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return;
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                  "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                       .arg(m_dir.path())
                       .toUtf8());
        // Closing writes out the buffered text; the daemon must find the whole configuration when
        // it starts.
        file.close();
        // Without forking, the daemon stays the direct child of this process, so that stop() kills
        // the right one. It prints the address it chose to standard output, where the constructor
        // reads it.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000))
            return;
        // Waits at most about 5 seconds (50 times 100 ms) for a complete line. If none comes, the
        // address stays empty.
        for (int i = 0; i < 50 && !m_daemon.canReadLine(); ++i)
            m_daemon.waitForReadyRead(100);
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus() { stop(); }

    // The bus goes away under its clients.
    void stop()
    {
        // Lets a test stop the bus itself before the destructor calls this again.
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }

    QString address;  // empty: no bus could be started

private:
    // Declared before the process, so it is destroyed after it: the directory holds the daemon's
    // configuration and socket.
    QTemporaryDir m_dir;
    QProcess m_daemon;
};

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
    // In order of arrival, including calls that were answered with an error.
    std::vector<NotifyCall> calls;
    int answerAfterMs = 0;
    bool failing = false;

public slots:
    // Qt derives the D-Bus signature from these parameter types, so even the unused ones must stay
    // for a client's call to find this slot.
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        (void)actions;
        (void)timeout;
        calls.push_back({appName, replacesId, icon, summary, body, hints});
        // A replacement keeps its id, as the notification protocol asks. The first new notice gets
        // 101, and a call that then fails uses up an id too.
        const uint id = replacesId ? replacesId : ++m_lastId;
        if (failing) {
            // Sending the error also marks the reply as handled, so the 0 returned below never
            // reaches the caller.
            sendErrorReply(QDBusError::Failed, QStringLiteral("the test service says no"));
            return 0;
        }
        if (answerAfterMs > 0) {
            // Tells Qt not to send the return value as the answer; the timer sends the real one.
            setDelayedReply(true);
            const QDBusMessage reply = message().createReply(id);
            // The message and connection of the context are valid only during this call, so the
            // reply and a copy of the connection are kept for the timer.
            QDBusConnection bus = connection();
            QTimer::singleShot(answerAfterMs, this, [bus, reply]() mutable { bus.send(reply); });
            return 0;
        }
        return id;
    }

private:
    uint m_lastId = 100;
};

class DesktopNotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (bus.address.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus-daemon)";
        // Qt hands back an existing connection when a name is used again, so a running number
        // keeps the tests apart, and the two different prefixes give service and client a
        // connection each.
        serviceBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address, QStringLiteral("service%1").arg(++s_connections)));
        clientBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address, QStringLiteral("client%1").arg(s_connections)));
        ASSERT_TRUE(serviceBus->isConnected());
        ASSERT_TRUE(clientBus->isConnected());
    }
    void TearDown() override
    {
        // This also runs after a skipped SetUp(), when there are no connections to close.
        if (serviceBus) {
            QDBusConnection::disconnectFromBus(serviceBus->name());
            QDBusConnection::disconnectFromBus(clientBus->name());
        }
    }

    void registerService()
    {
        // The object is exported before the name is taken, so that whoever sees the name owned can
        // already call it.
        ASSERT_TRUE(serviceBus->registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                               QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(serviceBus->registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    // Sends and waits until the call has ended; whether it was shown.
    static bool ended(QSignalSpy& spy, int count)
    {
        // The count is the total since the spy was made, not the number still to come: a second
        // send waits for 2. False means that 10 seconds went by first.
        return co2::test::waitForEvents([&] { return spy.count() >= count; }, 10000);
    }

    static inline int s_connections = 0;
    PrivateBus bus;
    std::unique_ptr<QDBusConnection> serviceBus;
    std::unique_ptr<QDBusConnection> clientBus;
    TestNotificationService service;
};

uchar urgencyOf(const NotifyCall& call)
{
    // A missing hint reads as 0, which differs from both values the tests expect, 1 and 2.
    return call.hints.value(QStringLiteral("urgency")).value<uchar>();
}

// Counts the lines the notifier prints.
class WarningCounter {
public:
    // Qt takes a plain function as handler, hence the static count; it starts at zero for each
    // counter. Messages of every severity are counted.
    WarningCounter() { s_count = 0, m_previous = qInstallMessageHandler(&count); }
    ~WarningCounter() { qInstallMessageHandler(m_previous); }
    int lines() const { return s_count; }

private:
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
    const AirNoticeRules rules{1000, 1500, 50, 10};
    // ppm, minute: level 1, hovering, level 2, the way back, a rise within
    // the pause, and one after it.
    const std::pair<int, int> readings[] = {{900, 0},  {1050, 1}, {990, 2},  {1030, 3}, {1600, 4},
                                            {1200, 5}, {940, 6},  {1100, 8}, {900, 12}, {1100, 13}};
    int sent = 0;
    for (const auto& [ppm, minute] : readings) {
        if (const std::optional<AirNotice> notice = tracker.observe(ppm, rules, std::uint32_t(minute) * 60000u)) {
            notifier.sendAirNotice(*notice, false);
            // Waiting here lets the id of this notice arrive before the next send, which has to
            // name it as the one to replace.
            ASSERT_TRUE(ended(spy, ++sent));
        }
    }
    struct Expected {
        const char* summary;
        const char* body;
        uchar urgency;
        uint replacesId;
    };
    const Expected expected[] = {
        {"CO2 1,050 ppm", "Time to air the room", 1, 0},
        {"CO2 1,600 ppm", "Time to air the room", 2, 101},
        {"CO2 940 ppm", "Air is fine again", 1, 101},
        {"CO2 1,100 ppm", "Time to air the room", 1, 101},
    };
    // Ends the test on a mismatch, since the loop indexes the calls by the expected entries.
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
    // Half of the service's delay, so waiting for even one answer would exceed it.
    EXPECT_LT(timer.elapsed(), 200) << "send waited for the service";
    EXPECT_TRUE(notifier.callInFlight());
    // Three sends become two calls: the first goes out at once, the second waits, and the third
    // takes its place before the first is answered.
    ASSERT_TRUE(ended(spy, 2));
    ASSERT_EQ(service.calls.size(), 2u);
    EXPECT_EQ(service.calls[0].summary, QStringLiteral("first"));
    EXPECT_EQ(service.calls[1].summary, QStringLiteral("third"));
    EXPECT_EQ(service.calls[1].replacesId, 101u) << "it replaces the one shown meanwhile";
}

TEST_F(DesktopNotifierTest, ErrorsAndAMissingServiceShowNothingAndSayItOnce)
{
    WarningCounter warnings;
    DesktopNotifier notifier(*clientBus);
    QSignalSpy spy(&notifier, &DesktopNotifier::callEnded);
    // Nobody owns the name yet.
    notifier.send(QStringLiteral("a"), QString(), NoticeUrgency::Normal);
    ASSERT_TRUE(ended(spy, 1));
    // The signal's first argument tells whether the notice was shown.
    EXPECT_FALSE(spy.at(0).at(0).toBool());

    registerService();
    service.failing = true;
    // The service now exists but answers with an error, a second kind of failure that must not
    // print a second line.
    notifier.send(QStringLiteral("b"), QString(), NoticeUrgency::Normal);
    ASSERT_TRUE(ended(spy, 2));
    EXPECT_FALSE(spy.at(1).at(0).toBool());

    service.failing = false;
    notifier.send(QStringLiteral("c"), QString(), NoticeUrgency::Normal);
    ASSERT_TRUE(ended(spy, 3));
    EXPECT_TRUE(spy.at(2).at(0).toBool());
    // Neither failed call left a notice on screen, so there is nothing to replace.
    EXPECT_EQ(service.calls.back().replacesId, 0u);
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
    // The client learns of the loss only while events run. Waiting for it makes the sends below
    // meet a connection already known to be dead.
    ASSERT_TRUE(co2::test::waitForEvents([&] { return !clientBus->isConnected(); }, 10000));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 3; ++i) {
        notifier.send(QStringLiteral("after"), QString(), NoticeUrgency::Normal);
        // One call has ended before the loop, so round 0 waits for 2 in total and looks at entry
        // 1.
        ASSERT_TRUE(ended(spy, 2 + i));
        EXPECT_FALSE(spy.at(1 + i).at(0).toBool());
    }
    // For all three sends together: a dead bus must fail at once rather than run into a call
    // time-out.
    EXPECT_LT(timer.elapsed(), 1000);

    DesktopNotifier nowhere(QDBusConnection(QStringLiteral("never connected")));
    QSignalSpy nowhereSpy(&nowhere, &DesktopNotifier::callEnded);
    nowhere.send(QStringLiteral("x"), QString(), NoticeUrgency::Normal);
    // No events run between send() and this check, so the signal must come from within send()
    // itself.
    EXPECT_EQ(nowhereSpy.count(), 1);
    // Four sends failed, three of them on the first notifier.
    EXPECT_EQ(warnings.lines(), 2) << "one line for each notifier";
}

#include "test_desktop_notifier.moc"

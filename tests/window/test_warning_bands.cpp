/*
 * Feeds the same three CO2 readings to a running program twice, once for each order of the two
 * warning levels, and compares what four outputs show for each reading. Frames go in through the
 * fixture; the results are read back as a pixel of the lamp, a pixel of the tray icon, the colour
 * of a chart band and a recorded D-Bus call. The recorder sits on a test bus whose address must be
 * in the environment before the program's session bus is first used. Recorder and bus serve both
 * cases, while each case starts its own program.
 */
#include <gtest/gtest.h>

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLineSeries>
#include <QSystemTrayIcon>
#include <iostream>
#include <vector>

#include "core/frame_processor.h"
#include "history/form_history.h"
#include "notify/desktop_notifier.h"
#include "support/program_fixture.h"
#include "support/scoped_env.h"
#include "support/test_session_bus.h"
#include "window/display_renderer.h"
#include "window/display_view.h"
#include "window/tray_indicator.h"

using namespace co2;
using co2::test::PlainFrame;
using co2::test::ProgramFixture;

namespace {

// The desktop's notification service, as far as the program uses it: each
// notice is kept.
class NoticeRecorder : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notice {
        QString summary;
        uchar urgency;
    };
    std::vector<Notice> notices;

public slots:
    // Qt derives the D-Bus signature from these parameter types, so the unused ones must stay for
    // a caller's message to match.
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        (void)appName, (void)replacesId, (void)icon, (void)body, (void)actions, (void)timeout;
        // A notice without the hint is stored with urgency 0.
        notices.push_back({summary, hints.value(QStringLiteral("urgency")).value<uchar>()});
        // Counted after the push, so an id is at least 1.
        return uint(notices.size());
    }
    void CloseNotification(uint id) { (void)id; }
};

// The colour of the chart's band that holds the value, opaque.
QColor chartBandColour(TFormHistory& chart, double ppm)
{
    for (QAbstractSeries* series : chart.ChartView1->chart()->series()) {
        const auto* band = qobject_cast<QAreaSeries*>(series);
        if (!band || band->lowerSeries()->count() == 0)
            continue;
        // The lower edge is outside the band and the upper one inside: a band from 1000 to 1500
        // holds 1200 and 1500, but not 1000. The first point stands for the whole edge, which is
        // enough while the edges are level.
        if (band->lowerSeries()->at(0).y() < ppm && ppm <= band->upperSeries()->at(0).y()) {
            QColor colour = band->brush().color();
            colour.setAlpha(255);
            return colour;
        }
    }
    // An invalid colour is named #000000, which matches none of the expected colours, so a value
    // without a band fails the comparison.
    return {};
}

}  // namespace

// Levels typed in order and the same levels the wrong way round in a file
// edited by hand: the lamp, the panel icon, the desktop notice and the
// chart's band say the same about each reading, in either file.
TEST(WarningBandTest, LampIconNoticeAndChartAgreeWhateverTheOrderOfTheLevels)
{
    const QColor aqua(0, 255, 255), yellow(255, 255, 0), red(255, 0, 0);
    struct Reading {
        unsigned ppm;
        QColor colour;
        const char* notice;  // its summary, or null for none
        NoticeUrgency urgency;
    };
    // 900 lies under both levels, 1200 between them and 1600 over both, so swapping the levels
    // must change nothing here.
    const std::vector<Reading> readings{
        {900, aqua, nullptr, NoticeUrgency::Low},
        {1200, yellow, "CO2 1,200 ppm", NoticeUrgency::Normal},
        {1600, red, "CO2 1,600 ppm", NoticeUrgency::Critical},
    };
    struct Case {
        const char* name;
        const char* levels;
    };
    const Case cases[] = {
        {"in_order", "ALM1=1000\r\nALM2=1500\r\n"},
        {"the_wrong_way_round", "ALM1=1500\r\nALM2=1000\r\n"},
    };
    // One bus for both cases.
    test::TestSessionBus bus(test::TestSessionBus::Kind::LiveDaemon);
    if (bus.address.isEmpty())
        GTEST_SKIP() << bus.whyNot().toStdString();
    const test::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address);
    NoticeRecorder recorder;
    // A connection of its own, opened by address, keeps the recorder a separate client from the
    // program.
    QDBusConnection service = QDBusConnection::connectToBus(bus.address, QStringLiteral("notice-recorder"));
    // The object is exported before the name is claimed, so whoever finds the name can already
    // call it.
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &recorder,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
    // Qt makes the session bus the program uses once per process, from the
    // address of its first use.
    const QDBusConnection programBus = QDBusConnection::sessionBus();
    // The connection is tested first because interface() is null on an unconnected bus.
    const bool noticesSeen = programBus.isConnected()
                             && programBus.interface()->isServiceRegistered(
                                 QStringLiteral("org.freedesktop.Notifications"));
    if (!noticesSeen)
        std::cout << "notices not looked at: an earlier test in this process made its session bus (ctest runs "
                     "each test alone)\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.notices.clear();
        {
            ProgramFixture f;
            f.writeSettings(QByteArray("[Option]\r\n") + c.levels + "TrayIcon=1\r\n[Notify]\r\nEnable=1\r\n");
            f.start();
            ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.main().tray().icon() != nullptr; }));
            TFormHistory& chart = f.chart();

            std::size_t told = 0;
            for (const Reading& r : readings) {
                SCOPED_TRACE(r.ppm);
                f.sendFrame(PlainFrame(ItemTemperature, 4745));
                f.sendFrame(PlainFrame(ItemCo2, r.ppm));
                // Waiting for the redraw as well keeps the pixel checks from seeing the previous
                // reading's picture.
                ASSERT_TRUE(ProgramFixture::waitFor([&] {
                    return f.program->session().reading().Co2Ppm == int(r.ppm)
                           && !f.program->session().reading().RedrawRequested;
                }));
                EXPECT_EQ(f.main().Image1().renderer().surface().pixelColor(700, 130).name(), r.colour.name())
                    << "lamp";
                EXPECT_EQ(f.main().tray().icon()->icon().pixmap(22, 22).toImage().pixelColor(0, 11).name(),
                          r.colour.name())
                    << "panel icon";
                chart.redraw();
                EXPECT_EQ(chartBandColour(chart, r.ppm).name(), r.colour.name()) << "chart";
                if (r.notice && noticesSeen) {
                    // The count must pass the notices already accounted for, so back() belongs to
                    // this reading: 900 leaves told at 0, 1200 makes it 1 and 1600 makes it 2. An
                    // unwanted notice for 900 would upset the final count.
                    ASSERT_TRUE(ProgramFixture::waitFor([&] { return recorder.notices.size() > told; }));
                    EXPECT_EQ(recorder.notices.back().summary, QString::fromLatin1(r.notice));
                    EXPECT_EQ(int(recorder.notices.back().urgency), int(r.urgency));
                    ++told;
                }
            }
            // Nothing more on its way: each notice came with its reading.
            ProgramFixture::settle(200);
            if (noticesSeen) {
                EXPECT_EQ(recorder.notices.size(), told);
            }
            f.main().exitProgram();
        }
    }
    // Qt keeps named connections for the whole process, and connecting again under this name would
    // return the old one.
    QDBusConnection::disconnectFromBus(QStringLiteral("notice-recorder"));
}

#include "test_warning_bands.moc"

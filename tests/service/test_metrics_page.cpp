#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <limits>

#include "service/metrics_page.h"

using namespace co2;

namespace {

MetricsSnapshot AReading()
{
    MetricsSnapshot m;
    m.co2Ppm = 1234;
    m.temperatureCelsius = 23.41;
    m.lastReadingMsecsSinceEpoch = 1799971234567;
    m.framesReceived = 4000;
    m.framesInvalid = 3;
    m.relayClients = 2;
    m.mqttPublished = 100;
    m.mqttDropped = 1;
    return m;
}

}  // namespace

// The page as a collector reads it: promtool parses it and lints the names,
// types and help texts (a unit other than a base one, a counter without
// _total, a missing help text all fail).
TEST(MetricsPageTest, PassesTheCollectorsOwnCheck)
{
    const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    ASSERT_FALSE(promtool.isEmpty()) << "promtool not found: make test installs it (Debian package prometheus)";
    MetricsSnapshot largest = AReading();
    largest.framesReceived = std::numeric_limits<quint64>::max();
    largest.temperatureCelsius = -278.71;
    MetricsSnapshot humid = AReading();
    humid.humidityHundredths = 2475;
    struct Case {
        const char* name;
        MetricsSnapshot snapshot;
    };
    const Case cases[] = {
        {"a_reading", AReading()},
        {"before_any_reading", MetricsSnapshot()},
        {"largest_counter_and_coldest_temperature", largest},
        {"with_humidity", humid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess check;
        check.setProcessChannelMode(QProcess::MergedChannels);
        check.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
        ASSERT_TRUE(check.waitForStarted());
        check.write(MetricsText(c.snapshot));
        check.closeWriteChannel();
        ASSERT_TRUE(check.waitForFinished(30000));
        const QByteArray said = check.readAll();
        EXPECT_EQ(check.exitCode(), 0) << said.toStdString() << MetricsText(c.snapshot).toStdString();
        EXPECT_EQ(said, QByteArray()) << MetricsText(c.snapshot).toStdString();
    }
}

// The temperature is one series in degrees Celsius whatever the display
// shows (no unit label to split it), and the reading's time is a stamp
// that stays put between readings rather than an age that grows.
TEST(MetricsPageTest, TemperatureInCelsiusAndTheReadingsTimeAsAStamp)
{
    const QByteArray page = MetricsText(AReading());
    EXPECT_TRUE(page.contains("\nco2monitor_temperature_celsius 23.41\n")) << page.toStdString();
    EXPECT_TRUE(page.contains("\nco2monitor_last_reading_timestamp_seconds 1799971234.567\n")) << page.toStdString();
    EXPECT_TRUE(page.startsWith("# HELP co2monitor_co2_ppm "));
    EXPECT_TRUE(page.contains("\nco2monitor_co2_ppm 1234\n"));
    EXPECT_TRUE(page.contains("\nco2monitor_frames_invalid_total 3\n"));
    EXPECT_FALSE(page.contains("unit="));
    EXPECT_FALSE(page.contains("_age_"));

    const QByteArray none = MetricsText(MetricsSnapshot());
    for (const char* name : {"co2monitor_co2_ppm", "co2monitor_temperature_celsius", "_timestamp_seconds"})
        EXPECT_FALSE(none.contains(name)) << name;  // nothing rather than a made-up value
    EXPECT_TRUE(none.contains("\nco2monitor_frames_received_total 0\n"));
}

// The humidity, of the model that has it, is a ratio from 0 to 1 as the
// collectors' conventions want, to the frame's hundredth of a percent, and
// absent while none is known.
TEST(MetricsPageTest, HumidityIsARatioWhileOneIsKnown)
{
    const struct {
        int hundredths;
        const char* line;
    } cases[] = {{2475, "\nco2monitor_relative_humidity_ratio 0.2475\n"},
                 {0, "\nco2monitor_relative_humidity_ratio 0\n"},
                 {10000, "\nco2monitor_relative_humidity_ratio 1\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hundredths);
        MetricsSnapshot m = AReading();
        m.humidityHundredths = c.hundredths;
        const QByteArray page = MetricsText(m);
        EXPECT_TRUE(page.contains(c.line)) << page.toStdString();
        EXPECT_TRUE(page.contains("# TYPE co2monitor_relative_humidity_ratio gauge\n"));
    }
    EXPECT_FALSE(MetricsText(AReading()).contains("humidity"));
}

// Keeps one simulated sensor open through the whole sensor link, frames
// going through the frame processor, until it is stopped (or --seconds N
// have passed), so that scripts/measure-cpu can measure the link alone.
//   sensor_cpu_probe [--interval MS] [--quiet] [--seconds N]
// --interval: one scrambled report every MS milliseconds (default 100);
// --quiet: the sensor is open but sends nothing.
#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

#include "core/clock.h"
#include "core/frame_outputs.h"
#include "core/frame_processor.h"
#include "core/message_box_service.h"
#include "core/reading_state.h"
#include "core/user_locale.h"
#include "sensor/sensor_link.h"
#include "sensor/sensor_link_host.h"
#include "sensor/simulated_backend.h"

namespace {

class ProbeHost final : public co2::SensorLinkHost {
public:
    explicit ProbeHost(co2::FrameProcessor& processor) : m_processor(processor) {}
    void setInputName(const QString&) override {}
    void setDeviceLabel(const QString&) override {}
    void setXorTable(const co2::XorTable& table) override { m_processor.setXorTable(table); }
    bool correctionActive() const override { return false; }
    void setUsbNumberList(const QString&) override {}
    bool deviceCountMessagesOn() const override { return false; }
    void tellSensorCount(const co2::Message&, bool) override {}

private:
    co2::FrameProcessor& m_processor;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int intervalMs = 100;
    bool quiet = false;
    int seconds = 0;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--quiet"))
            quiet = true;
        else if (args[i] == QLatin1String("--interval") && i + 1 < args.size())
            intervalMs = args[++i].toInt();
        else if (args[i] == QLatin1String("--seconds") && i + 1 < args.size())
            seconds = args[++i].toInt();
    }

    co2::SystemClock clock;
    co2::ReadingState state;
    co2::FrameOutputs outputs;
    co2::FrameProcessor processor(state, clock, outputs);
    ProbeHost host(processor);
    co2::FixedUserLocale locale;

    co2::SimulatedDevice sensor;
    sensor.path = QStringLiteral("simulated/hidraw0");
    sensor.drifting = !quiet;
    sensor.driftIntervalMs = intervalMs;
    std::vector<co2::SimulatedDevice> devices;
    devices.push_back(sensor);

    long long frames = 0;
    co2::SensorLink link(std::make_unique<co2::SimulatedBackend>(std::move(devices)), locale, host);
    const co2::ReadingOptions options;
    link.SetFrameHandler([&](const co2::SensorFrame& f) {
        processor.process(f, options);
        ++frames;
    });
    link.ScanSensors();
    link.OpenSensor(1);
    if (!link.SensorOpen()) {
        QTextStream(stderr) << "the simulated sensor did not open\n";
        return 1;
    }
    if (seconds > 0)
        QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    const int rc = app.exec();
    link.CloseSensor();
    link.Shutdown();
    QTextStream(stdout) << "frames " << frames << " co2 " << state.Co2Text << "\n";
    return rc;
}

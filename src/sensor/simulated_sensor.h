#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "sensor/hid_backend.h"
#include "sensor/sensor_script.h"

class QObject;

namespace co2 {

class Clock;

// How one simulated HID device looks and behaves.
struct SimulatedDevice {
    QString path;
    std::uint16_t vendorId = SensorVendorId;
    std::uint16_t productId = SensorProductId;
    std::uint16_t versionNumber = 0x0100;
    QString manufacturer = QStringLiteral("co2monitor");
    QString product = QStringLiteral("Simulated CO2 sensor");
    std::optional<QString> serial = QStringLiteral("1.00");  // empty: the device gives none
    bool present = true;
    OpenFailure refusal = OpenFailure::None;  // every opening fails this way
    // What it sends from its first opening on: a script played once, or
    // drifting room air (scrambled) every driftIntervalMs; with neither it
    // stays silent.
    std::optional<SensorScript> script;
    bool drifting = false;
    // The model with humidity drifts plain, with its humidity items.
    bool humidityModel = false;
    int driftIntervalMs = 400;
    std::uint32_t driftSeed = 1;
    // Whose milliseconds the pauses are: real time when none. A test passes
    // the clock it moves, so a script plays in step with the program's time;
    // it is read on the sensor's own thread.
    const Clock* clock = nullptr;
};

// Hands device-change events from any thread to the listener's thread.
class DeviceChangeSink {
public:
    void setListener(QObject* context, std::function<void()> changed);
    void raise();

private:
    std::mutex m_lock;
    QObject* m_context = nullptr;
    std::function<void()> m_changed;
};

// One simulated device: its state, its open handles, and from its first
// opening the thread that plays what it sends, as the hardware would.
class SimulatedSensor {
public:
    SimulatedSensor(SimulatedDevice device, std::shared_ptr<DeviceChangeSink> sink);
    ~SimulatedSensor();
    SimulatedSensor(const SimulatedSensor&) = delete;
    SimulatedSensor& operator=(const SimulatedSensor&) = delete;

    const QString& path() const { return m_path; }
    bool present() const;
    HidDeviceInfo identity() const;
    HidOpenResult open();

    void setPresent(bool present);
    void inject(const QByteArray& report);
    QByteArray lastFeatureReport() const;
    int openHandles() const;
    int readsInProgress() const;
    int closedDuringRead() const;
    long long readCalls() const;

    struct State;

private:
    void play();
    void playScript();
    void playDrift();

    const QString m_path;
    std::optional<SensorScript> m_script;
    std::size_t m_firstTimedStep = 0;
    bool m_drifting = false;
    bool m_humidityModel = false;
    int m_driftIntervalMs = 400;
    std::uint32_t m_driftSeed = 1;
    std::shared_ptr<State> m_state;
    std::thread m_player;
};

}  // namespace co2

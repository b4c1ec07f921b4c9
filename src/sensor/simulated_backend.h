#pragma once

#include <QByteArray>
#include <memory>
#include <mutex>
#include <vector>

#include "sensor/hid_backend.h"
#include "sensor/simulated_sensor.h"

namespace co2 {

// HID devices that exist only in this process: the simulated sensor of
// --simulate and --simulate=FILE, and whatever set of devices a test needs.
class SimulatedBackend final : public HidBackend {
public:
    explicit SimulatedBackend(std::vector<SimulatedDevice> devices = {});
    ~SimulatedBackend() override;
    SimulatedBackend(const SimulatedBackend&) = delete;
    SimulatedBackend& operator=(const SimulatedBackend&) = delete;

    std::vector<HidDeviceInfo> enumerate() override;
    HidOpenResult open(const QString& path) override;
    bool watchesSystemDevices() const override { return false; }
    void setDeviceChangeListener(QObject* context, std::function<void()> changed) override;

    // Plugs a device in and raises a device change; returns its index.
    int addDevice(SimulatedDevice device);
    // Plugs device `index` in or pulls it out, raising a device change.
    void setPresent(int index, bool present);
    // Queues a report, as it stands, on every open handle of device `index`.
    void injectReport(int index, const QByteArray& report);

    // What a test can see of device `index`.
    QByteArray lastFeatureReport(int index) const;
    int openHandles(int index) const;
    int readsInProgress(int index) const;
    int closedDuringRead(int index) const;
    long long readCalls(int index) const;
    // Open handles over all devices.
    int openHandles() const;

private:
    SimulatedSensor& sensor(int index) const;

    std::shared_ptr<DeviceChangeSink> m_sink = std::make_shared<DeviceChangeSink>();
    mutable std::mutex m_lock;  // guards the list; each sensor guards itself
    std::vector<std::unique_ptr<SimulatedSensor>> m_sensors;
};

}  // namespace co2

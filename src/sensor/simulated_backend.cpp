/*
 * Keeps a list of simulated sensors and passes each call on to the one it concerns, found by path
 * when opening and by index otherwise. Sensors are added but never removed, so an index stays
 * valid as long as the backend. All sensors share one sink, through which plug changes reach the
 * listener.
 */
#include "sensor/simulated_backend.h"

namespace co2 {

SimulatedBackend::SimulatedBackend(std::vector<SimulatedDevice> devices)
{
    for (SimulatedDevice& d : devices)
        m_sensors.push_back(std::make_unique<SimulatedSensor>(std::move(d), m_sink));
}

SimulatedBackend::~SimulatedBackend()
{
    // A script may still be playing while the sensors are destroyed after this body; with the
    // listener gone, its plug steps post nothing more.
    m_sink->setListener(nullptr, {});
}

std::vector<HidDeviceInfo> SimulatedBackend::enumerate()
{
    std::lock_guard guard(m_lock);
    std::vector<HidDeviceInfo> found;
    for (const auto& s : m_sensors) {
        if (s->present())
            found.push_back(s->identity());
    }
    return found;
}

HidOpenResult SimulatedBackend::open(const QString& path)
{
    std::lock_guard guard(m_lock);
    for (const auto& s : m_sensors) {
        // A script can unplug the sensor between this test and the call, so the sensor's own open
        // checks again under its lock.
        if (s->path() == path && s->present())
            return s->open();
    }
    return {nullptr, OpenFailure::NotFound};
}

void SimulatedBackend::setDeviceChangeListener(QObject* context, std::function<void()> changed)
{
    m_sink->setListener(context, std::move(changed));
}

int SimulatedBackend::addDevice(SimulatedDevice device)
{
    // Read now, because the device is moved from below.
    const bool present = device.present;
    int index = 0;
    {
        std::lock_guard guard(m_lock);
        m_sensors.push_back(std::make_unique<SimulatedSensor>(std::move(device), m_sink));
        index = static_cast<int>(m_sensors.size()) - 1;
    }
    // Raised after the list lock is released and with the device already listed, so a listener
    // that enumerates can find it.
    if (present)
        m_sink->raise();
    return index;
}

SimulatedSensor& SimulatedBackend::sensor(int index) const
{
    std::lock_guard guard(m_lock);
    // The reference outlives the lock: each sensor has its own allocation, which a growing list
    // does not move. An index out of range, negative ones included, throws std::out_of_range.
    return *m_sensors.at(static_cast<std::size_t>(index));
}

void SimulatedBackend::setPresent(int index, bool present)
{
    sensor(index).setPresent(present);
}

void SimulatedBackend::injectReport(int index, const QByteArray& report)
{
    sensor(index).inject(report);
}

QByteArray SimulatedBackend::lastFeatureReport(int index) const
{
    return sensor(index).lastFeatureReport();
}

int SimulatedBackend::openHandles(int index) const
{
    return sensor(index).openHandles();
}

int SimulatedBackend::readsInProgress(int index) const
{
    return sensor(index).readsInProgress();
}

int SimulatedBackend::closedDuringRead(int index) const
{
    return sensor(index).closedDuringRead();
}

long long SimulatedBackend::readCalls(int index) const
{
    return sensor(index).readCalls();
}

int SimulatedBackend::openHandles() const
{
    std::lock_guard guard(m_lock);
    int count = 0;
    // Each sensor is locked in turn, so the sum is not a snapshot of one instant.
    for (const auto& s : m_sensors)
        count += s->openHandles();
    return count;
}

}  // namespace co2

#include "sensor/simulated_sensor.h"

#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <vector>

#include "core/clock.h"
#include "sensor/drift_generator.h"
#include "sensor/sensor_scrambler.h"

namespace co2 {

namespace {

// As many reports as the kernel keeps for one open hidraw node.
constexpr std::size_t HandleBufferReports = 64;
constexpr qsizetype ScriptReportBytes = 64;

struct HandleBuffer {
    std::deque<QByteArray> reports;
    bool alive = true;  // false once the device was unplugged
    bool reading = false;
    bool woken = false;  // a wake not yet taken by a read
};

}  // namespace

struct SimulatedSensor::State {
    mutable std::mutex lock;
    // For readers: a report was queued, the device was pulled out, or a
    // handle was woken.
    std::condition_variable arrived;
    // For the player: room in a full buffer, a handle closed, or stop. Kept
    // apart so that a read does not wake the player in the middle of a pause.
    std::condition_variable roomOrStop;

    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t versionNumber = 0;
    QString manufacturer;
    QString product;
    std::optional<QString> serial;
    bool present = true;
    OpenFailure refusal = OpenFailure::None;

    std::vector<std::shared_ptr<HandleBuffer>> handles;
    XorTable key{};  // from the last feature report, as the sensor takes it
    QByteArray lastFeatureReport;
    bool started = false;
    bool stopping = false;

    int readsInProgress = 0;
    int closedDuringRead = 0;
    long long readCalls = 0;

    std::shared_ptr<DeviceChangeSink> sink;

    const Clock* clock = nullptr;  // real time when none

    // Waits `ms` unless the sensor is being destroyed; false then.
    bool pause(std::uint32_t ms)
    {
        std::unique_lock guard(lock);
        if (!clock)
            return !roomOrStop.wait_for(guard, std::chrono::milliseconds(ms), [&] { return stopping; });
        // A clock moved by hand tells nobody when it moves: look at it often.
        const std::uint32_t end = clock->tickMs() + ms;
        while (static_cast<std::int32_t>(end - clock->tickMs()) > 0) {
            if (roomOrStop.wait_for(guard, std::chrono::milliseconds(1), [&] { return stopping; }))
                return false;
        }
        return !stopping;
    }

    // Queues one report on every live handle. A full buffer holds the player
    // back instead of dropping reports, so a script sent without pauses still
    // arrives whole. False when the sensor is being destroyed.
    bool deliver(const QByteArray& report)
    {
        std::unique_lock guard(lock);
        roomOrStop.wait(guard, [&] {
            return stopping || std::none_of(handles.begin(), handles.end(), [](const auto& h) {
                       return h->alive && h->reports.size() >= HandleBufferReports;
                   });
        });
        if (stopping)
            return false;
        for (const auto& h : handles) {
            if (h->alive)
                h->reports.push_back(report);
        }
        arrived.notify_all();
        return true;
    }

    void setPresent(bool plugged)
    {
        {
            std::lock_guard guard(lock);
            if (present == plugged)
                return;
            present = plugged;
            // A pulled device is gone for good; plugging it back gives a new node.
            if (!plugged) {
                for (const auto& h : handles)
                    h->alive = false;
            }
            arrived.notify_all();
        }
        sink->raise();
    }
};

namespace {

class SimulatedHandle final : public HidDevice {
public:
    SimulatedHandle(std::shared_ptr<SimulatedSensor::State> state, std::shared_ptr<HandleBuffer> buffer)
        : m_state(std::move(state)), m_buffer(std::move(buffer))
    {}

    ~SimulatedHandle() override
    {
        std::lock_guard guard(m_state->lock);
        // Closing a handle while a read waits on it is what the reader lock
        // must prevent; count it so tests can see it happen.
        if (m_buffer->reading)
            ++m_state->closedDuringRead;
        // Only a full buffer holds the player back; a player in a pause of
        // its script is not woken for nothing.
        const bool heldThePlayer = m_buffer->alive && m_buffer->reports.size() >= HandleBufferReports;
        std::erase(m_state->handles, m_buffer);
        if (heldThePlayer)
            m_state->roomOrStop.notify_all();
    }

    int read(std::uint8_t* data, std::size_t length) override
    {
        std::unique_lock guard(m_state->lock);
        ++m_state->readCalls;
        ++m_state->readsInProgress;
        m_buffer->reading = true;
        // Reports queued before an unplug are still read, as from hidraw.
        m_state->arrived.wait(guard, [&] { return m_buffer->woken || !m_buffer->reports.empty() || !m_buffer->alive; });
        int result = -1;
        if (m_buffer->woken) {
            // A wake goes first, as from the real device: whoever woke the
            // read is waiting for it to end.
            m_buffer->woken = false;
            result = 0;
        } else if (!m_buffer->reports.empty()) {
            const bool wasFull = m_buffer->reports.size() >= HandleBufferReports;
            const QByteArray report = m_buffer->reports.front();
            m_buffer->reports.pop_front();
            const auto n = std::min(length, static_cast<std::size_t>(report.size()));
            std::memcpy(data, report.constData(), n);
            result = static_cast<int>(n);
            if (wasFull)
                m_state->roomOrStop.notify_all();
        }
        m_buffer->reading = false;
        --m_state->readsInProgress;
        return result;
    }

    void wake() override
    {
        std::lock_guard guard(m_state->lock);
        m_buffer->woken = true;
        m_state->arrived.notify_all();
    }

    int sendFeatureReport(const std::uint8_t* data, std::size_t length) override
    {
        std::lock_guard guard(m_state->lock);
        if (!m_buffer->alive)
            return -1;
        m_state->lastFeatureReport = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
        if (length >= 1 + m_state->key.size())
            std::copy_n(data + 1, m_state->key.size(), m_state->key.begin());
        return static_cast<int>(length);
    }

    bool matches(std::uint16_t vendorId, std::uint16_t productId) const override
    {
        std::lock_guard guard(m_state->lock);
        return m_state->vendorId == vendorId && m_state->productId == productId;
    }

private:
    std::shared_ptr<SimulatedSensor::State> m_state;
    std::shared_ptr<HandleBuffer> m_buffer;
};

bool isIdentityStep(const ScriptStep& step)
{
    using K = ScriptStep::Kind;
    return step.kind == K::Manufacturer || step.kind == K::Product || step.kind == K::Serial;
}

void applyIdentity(SimulatedSensor::State& s, const ScriptStep& step)
{
    switch (step.kind) {
    case ScriptStep::Kind::Manufacturer:
        s.manufacturer = step.text;
        break;
    case ScriptStep::Kind::Product:
        s.product = step.text;
        break;
    case ScriptStep::Kind::Serial:
        s.serial = step.text.isEmpty() ? std::nullopt : std::optional<QString>(step.text);
        break;
    default:
        break;
    }
}

}  // namespace

void DeviceChangeSink::setListener(QObject* context, std::function<void()> changed)
{
    std::lock_guard guard(m_lock);
    m_context = context;
    m_changed = std::move(changed);
}

void DeviceChangeSink::raise()
{
    // Posting under the lock: once the listener is removed no call can reach
    // it, and calls already posted die with their context object.
    std::lock_guard guard(m_lock);
    if (m_context && m_changed)
        QMetaObject::invokeMethod(m_context, m_changed, Qt::QueuedConnection);
}

SimulatedSensor::SimulatedSensor(SimulatedDevice device, std::shared_ptr<DeviceChangeSink> sink)
    : m_path(device.path),
      m_script(std::move(device.script)),
      m_drifting(device.drifting),
      m_humidityModel(device.humidityModel),
      m_driftIntervalMs(std::max(device.driftIntervalMs, 1)),
      m_driftSeed(device.driftSeed),
      m_state(std::make_shared<State>())
{
    State& s = *m_state;
    s.vendorId = device.vendorId;
    s.productId = device.productId;
    s.versionNumber = device.versionNumber;
    s.manufacturer = device.manufacturer;
    s.product = device.product;
    s.serial = device.serial;
    s.present = device.present;
    s.refusal = device.refusal;
    s.clock = device.clock;
    s.sink = std::move(sink);
    // Identity lines at the head of a script describe the sensor before it
    // is first opened, so enumeration already shows them.
    if (m_script) {
        while (m_firstTimedStep < m_script->steps.size() && isIdentityStep(m_script->steps[m_firstTimedStep]))
            applyIdentity(s, m_script->steps[m_firstTimedStep++]);
    }
}

SimulatedSensor::~SimulatedSensor()
{
    {
        std::lock_guard guard(m_state->lock);
        m_state->stopping = true;
        m_state->roomOrStop.notify_all();
    }
    if (m_player.joinable())
        m_player.join();
}

bool SimulatedSensor::present() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->present;
}

HidDeviceInfo SimulatedSensor::identity() const
{
    std::lock_guard guard(m_state->lock);
    HidDeviceInfo info;
    info.path = m_path;
    info.vendorId = m_state->vendorId;
    info.productId = m_state->productId;
    info.versionNumber = m_state->versionNumber;
    info.manufacturer = m_state->manufacturer;
    info.product = m_state->product;
    info.serialNumber = m_state->serial.value_or(NoSerialText());
    info.reportLength = 9;  // report ID and the 8 bytes of a frame
    return info;
}

HidOpenResult SimulatedSensor::open()
{
    std::lock_guard guard(m_state->lock);
    if (!m_state->present)
        return {nullptr, OpenFailure::NotFound};
    if (m_state->refusal != OpenFailure::None)
        return {nullptr, m_state->refusal};
    auto buffer = std::make_shared<HandleBuffer>();
    m_state->handles.push_back(buffer);
    if (!m_state->started && (m_script || m_drifting)) {
        m_state->started = true;
        m_player = std::thread([this] { play(); });
    }
    return {std::make_unique<SimulatedHandle>(m_state, std::move(buffer)), OpenFailure::None};
}

void SimulatedSensor::setPresent(bool present)
{
    m_state->setPresent(present);
}

void SimulatedSensor::inject(const QByteArray& report)
{
    std::lock_guard guard(m_state->lock);
    for (const auto& h : m_state->handles) {
        if (h->alive)
            h->reports.push_back(report);
    }
    m_state->arrived.notify_all();
}

QByteArray SimulatedSensor::lastFeatureReport() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->lastFeatureReport;
}

int SimulatedSensor::openHandles() const
{
    std::lock_guard guard(m_state->lock);
    return static_cast<int>(m_state->handles.size());
}

int SimulatedSensor::readsInProgress() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->readsInProgress;
}

int SimulatedSensor::closedDuringRead() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->closedDuringRead;
}

long long SimulatedSensor::readCalls() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->readCalls;
}

void SimulatedSensor::play()
{
    if (m_script)
        playScript();
    else if (m_drifting)
        playDrift();
}

void SimulatedSensor::playScript()
{
    State& s = *m_state;
    std::uint32_t interval = ScriptDefaultIntervalMs;
    for (std::size_t i = m_firstTimedStep; i < m_script->steps.size(); ++i) {
        const ScriptStep& step = m_script->steps[i];
        switch (step.kind) {
        case ScriptStep::Kind::Report: {
            if (!s.pause(interval))
                return;
            QByteArray report(ScriptReportBytes, '\0');
            std::copy(step.bytes.begin(), step.bytes.end(), report.begin());
            if (!s.deliver(report))
                return;
            break;
        }
        case ScriptStep::Kind::Interval:
            interval = step.ms;
            break;
        case ScriptStep::Kind::Sleep:
            if (!s.pause(step.ms))
                return;
            break;
        case ScriptStep::Kind::Unplug:
            s.setPresent(false);
            break;
        case ScriptStep::Kind::Plug:
            s.setPresent(true);
            break;
        default: {
            std::lock_guard guard(s.lock);
            applyIdentity(s, step);
            break;
        }
        }
    }
}

void SimulatedSensor::playDrift()
{
    State& s = *m_state;
    DriftGenerator generator(m_driftSeed, m_humidityModel);
    while (s.pause(static_cast<std::uint32_t>(m_driftIntervalMs))) {
        XorTable key;
        {
            std::lock_guard guard(s.lock);
            key = s.key;
        }
        // The model with humidity sends its frames plain.
        const SensorFrame frame = m_humidityModel ? generator.next() : ScrambleFrame(generator.next(), key);
        // A real sensor's report is the 8 bytes of the frame.
        if (!s.deliver(QByteArray(reinterpret_cast<const char*>(frame.data()), frame.size())))
            return;
    }
}

}  // namespace co2

#include "sensor/sensor_link.h"

#include <QMetaObject>
#include <algorithm>
#include <array>
#include <exception>
#include <memory>

#include "core/messages.h"
#include "core/user_locale.h"
#include "sensor/hid_discovery.h"
#include "sensor/hid_thread.h"
#include "sensor/sensor_link_host.h"
#include "sensor/usb_handler.h"

namespace co2 {

namespace {

// Report ID 0 and 64 bytes, all zero: what the sensor expects at opening.
constexpr std::size_t FeatureReportBytes = 65;

const QString LineEnd = QStringLiteral("\r\n");

int countSensors(const DeviceTable& table, int count)
{
    return static_cast<int>(std::count_if(table.begin(), table.begin() + count, IsSensor));
}

}  // namespace

SensorLink::SensorLink(std::unique_ptr<HidBackend> backend, const UserLocale& locale, SensorLinkHost& host,
                       QObject* parent)
    : QObject(parent), m_backend(std::move(backend)), m_locale(locale), m_host(host)
{
    m_usbHandler = std::make_unique<TUSBhandler>(*m_backend, [this] { deviceChanged(); });
    m_reader = std::make_unique<THIDthread>([this](const HidReport& r) { SensorFrameReceived(r); });
    m_reader->start();
}

SensorLink::~SensorLink()
{
    Shutdown();
}

void SensorLink::SetFrameHandler(std::function<void(const SensorFrame&)> handler)
{
    m_frameHandler = std::move(handler);
    m_reader->setHandlerRegistered(static_cast<bool>(m_frameHandler));
}

void SensorLink::SetDeviceChangeHandler(std::function<void()> handler)
{
    m_deviceChangeHandler = std::move(handler);
}

void SensorLink::ScanSensors()
{
    CloseSensor();
    QString list = QStringLiteral("1") + LineEnd;
    try {
        m_deviceCount = EnumerateHidDevices(*m_backend, m_deviceTable, 0, 0);
        m_sensorCount = 0;
        m_sensorList.clear();
        for (int i = 0; i < m_deviceCount; ++i) {
            if (!IsSensor(m_deviceTable[static_cast<std::size_t>(i)]))
                continue;
            ++m_sensorCount;
            m_sensorList.push_back(static_cast<std::uint8_t>(i));
            if (m_sensorCount > 1)
                list += QString::number(m_sensorCount) + LineEnd;
        }
    } catch (const std::exception&) {
        m_sensorCount = 0;
    }
    m_usbNumberList = list;
    m_host.setUsbNumberList(list);
}

void SensorLink::CheckSensorCount()
{
    m_previousSensorCount = m_sensorCount;
    try {
        // A table of its own: the scan's table, list and open sensor stay as
        // they are until the user asks for a new list.
        DeviceTable current{};
        m_sensorCount = countSensors(current, EnumerateHidDevices(*m_backend, current, 0, 0));
    } catch (const std::exception&) {
        // A failed check changes nothing the user needs to hear about.
        return;
    }
    if (m_previousSensorCount == 0 || m_sensorCount == m_previousSensorCount || !m_host.deviceCountMessagesOn())
        return;
    m_host.tellSensorCount(m_sensorCount > 0 ? SensorCountChangedMessage(m_previousSensorCount, m_sensorCount, m_locale)
                                             : SensorNotConnectedMessage(m_locale),
                           m_sensorCount == 0);
}

void SensorLink::OpenSensor(int usbNumber)
{
    m_lastOpenFailure = OpenFailure::NotFound;
    // The caption and the device label are told once, when the attempt has
    // ended, and nothing runs in between: a reopening of the same sensor
    // leaves the window's title as it stands rather than rewriting it twice.
    if (!openSensorAt(usbNumber)) {
        m_host.setInputName(QString());
        m_host.setDeviceLabel(QString());
        return;
    }
    const HidDeviceInfo& entry = m_deviceTable[static_cast<std::size_t>(m_openDeviceIndex)];
    m_host.setDeviceLabel(DeviceLabelOf(entry));

    std::array<std::uint8_t, FeatureReportBytes> feature{};
    SendFeatureReport(feature.data(), feature.size());  // a sensor that refuses still sends
    XorTable table{};
    std::copy_n(feature.begin() + 1, table.size(), table.begin());
    m_host.setXorTable(table);

    // The asterisk marks an active linear correction.
    m_host.setInputName(QStringLiteral("USB #") + QString::number(usbNumber)
                        + (m_host.correctionActive() ? QStringLiteral("*") : QString()));
    emit sensorOpened();
}

bool SensorLink::openSensorAt(int usbNumber)
{
    if (m_sensorOpen)
        CloseSensor();

    // SensorCount may have moved since the scan (a device change recounts);
    // the list itself is what can be indexed.
    if (usbNumber <= 0 || usbNumber > m_sensorCount || usbNumber > static_cast<int>(m_sensorList.size())) {
        m_openDeviceIndex = -1;
        return false;
    }
    m_openDeviceIndex = m_sensorList[static_cast<std::size_t>(usbNumber - 1)];
    if (!OpenHidDevice(m_deviceTable[static_cast<std::size_t>(m_openDeviceIndex)])) {
        m_openDeviceIndex = -1;
        return false;
    }
    m_sensorOpen = true;
    return true;
}

void SensorLink::CloseSensor()
{
    if (m_sensorOpen && m_openDeviceIndex >= 0 && m_openDeviceIndex < DeviceTableSize)
        CloseHidDevice(m_deviceTable[static_cast<std::size_t>(m_openDeviceIndex)]);
    m_sensorOpen = false;
    m_openDeviceIndex = -1;
}

bool SensorLink::SendFeatureReport(const std::uint8_t* data, std::size_t length)
{
    if (!m_sensorOpen || m_openDeviceIndex < 0)
        return false;
    const auto& handle = m_deviceTable[static_cast<std::size_t>(m_openDeviceIndex)].handle;
    return handle && handle->sendFeatureReport(data, length) >= 0;
}

bool SensorLink::OpenHidDevice(HidDeviceInfo& entry)
{
    OpenFailure failure = OpenFailure::None;
    if (!entry.handle) {
        HidOpenResult opened = m_backend->open(entry.path);
        // Linux hands out hidraw numbers again, so the path of an old scan
        // can name another device now; that one must not get our feature report.
        if (opened.device && !opened.device->matches(entry.vendorId, entry.productId)) {
            opened.device.reset();
            opened.failure = OpenFailure::NotFound;
        }
        entry.handle = std::move(opened.device);
        failure = opened.failure;
    }
    m_reader->changeReaderDevice([&](HidDeviceInfo& reader) {
        if (entry.handle)
            reader = entry;
        else
            ResetDeviceInfo(reader);
    });
    m_lastOpenFailure = entry.handle                   ? OpenFailure::None
                        : failure == OpenFailure::None ? OpenFailure::NotFound
                                                       : failure;
    return static_cast<bool>(entry.handle);
}

bool SensorLink::CloseHidDevice(HidDeviceInfo& entry)
{
    // Both references go under the reader lock, so the device closes there,
    // never while a read on it is in progress.
    m_reader->changeReaderDevice([&](HidDeviceInfo& reader) {
        entry.handle.reset();
        ResetDeviceInfo(reader);
    });
    return true;
}

void SensorLink::SensorFrameReceived(const HidReport& report)
{
    if (m_shuttingDown.load())
        return;
    SensorFrame frame{};
    std::copy_n(report.begin(), frame.size(), frame.begin());
    // Queued calls to one receiver from one thread run in the order posted.
    QMetaObject::invokeMethod(
        this, [this, frame] { deliverFrame(frame); }, Qt::QueuedConnection);
}

void SensorLink::deliverFrame(const SensorFrame& frame)
{
    if (m_shuttingDown.load() || !m_frameHandler)
        return;
    m_frameHandler(frame);
}

void SensorLink::deviceChanged()
{
    if (!m_shuttingDown.load() && m_deviceChangeHandler)
        m_deviceChangeHandler();
}

QString SensorLink::openFailureHint() const
{
    return m_lastOpenFailure == OpenFailure::PermissionDenied ? SensorPermissionHint(m_locale) : QString();
}

void SensorLink::Shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_shuttingDown = true;
    // The flags stay as they are: the program is ending.
    if (m_openDeviceIndex >= 0 && m_openDeviceIndex < DeviceTableSize)
        CloseHidDevice(m_deviceTable[static_cast<std::size_t>(m_openDeviceIndex)]);
    m_reader->stop();
    m_usbHandler.reset();
}

}  // namespace co2

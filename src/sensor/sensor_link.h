#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "core/sensor_frame.h"
#include "sensor/hid_backend.h"
#include "sensor/hid_device_info.h"

namespace co2 {

class UserLocale;
class SensorLinkHost;
class THIDthread;
class TUSBhandler;

// The sensor link, on the GUI thread: discovery (DeviceTable, SensorList,
// the counts), the open sensor, the reader thread and the device-change
// watch. Frames reach the frame handler on the GUI thread in arrival order.
class SensorLink final : public QObject {
    Q_OBJECT

public:
    // Starts the reader thread and the device-change watch.
    SensorLink(std::unique_ptr<HidBackend> backend, const UserLocale& locale, SensorLinkHost& host,
               QObject* parent = nullptr);
    ~SensorLink() override;

    void SetFrameHandler(std::function<void(const SensorFrame&)> handler);
    void SetDeviceChangeHandler(std::function<void()> handler);

    // Closes the open sensor and lists the devices and sensors anew.
    void ScanSensors();
    // The device-change handler: recounts the sensors and tells the host
    // when the count changed away from a non-zero value.
    void CheckSensorCount();
    // Opens the sensor with USB number n (1 is the first in SensorList).
    void OpenSensor(int usbNumber);
    void CloseSensor();
    // A feature report to the open sensor; false when none is open.
    bool SendFeatureReport(const std::uint8_t* data, std::size_t length);
    // Stops: the device is closed, pending frames are dropped, the reader
    // thread has ended and the device-change watch is gone. Idempotent.
    void Shutdown();

    bool SensorOpen() const { return m_sensorOpen; }
    int OpenDeviceIndex() const { return m_openDeviceIndex; }
    // Why the last OpenSensor left no sensor open.
    OpenFailure lastOpenFailure() const { return m_lastOpenFailure; }
    // The line to add under "CO2 sensor not found", in the user's language;
    // empty when there is nothing to add.
    QString openFailureHint() const;

    const DeviceTable& deviceTable() const { return m_deviceTable; }
    int DeviceCount() const { return m_deviceCount; }
    const SensorList& sensorList() const { return m_sensorList; }
    int SensorCount() const { return m_sensorCount; }
    int PreviousSensorCount() const { return m_previousSensorCount; }
    QString UsbNumberList() const { return m_usbNumberList; }

signals:
    // OpenSensor has opened a sensor.
    void sensorOpened();

private:
    // OpenSensor's closing of the sensor open before and opening of the
    // chosen one; true when it is open.
    bool openSensorAt(int usbNumber);
    bool OpenHidDevice(HidDeviceInfo& entry);
    bool CloseHidDevice(HidDeviceInfo& entry);
    // Reader thread: hands the frame in `report` over to the GUI thread.
    void SensorFrameReceived(const HidReport& report);
    void deliverFrame(const SensorFrame& frame);
    void deviceChanged();

    const std::unique_ptr<HidBackend> m_backend;
    const UserLocale& m_locale;
    SensorLinkHost& m_host;

    DeviceTable m_deviceTable{};
    int m_deviceCount = 0;
    SensorList m_sensorList;
    int m_sensorCount = 0;
    int m_previousSensorCount = 0;
    QString m_usbNumberList = QStringLiteral("1\r\n");

    bool m_sensorOpen = false;
    int m_openDeviceIndex = -1;
    OpenFailure m_lastOpenFailure = OpenFailure::None;

    std::function<void(const SensorFrame&)> m_frameHandler;
    std::function<void()> m_deviceChangeHandler;
    std::atomic<bool> m_shuttingDown{false};
    bool m_shutDown = false;

    std::unique_ptr<THIDthread> m_reader;
    std::unique_ptr<TUSBhandler> m_usbHandler;
};

}  // namespace co2

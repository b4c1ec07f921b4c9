/*
 * Lets a test drive a SensorLink over simulated devices and watch both sides of it. The link calls
 * back into the host, which stores what it was given, while the backend pointer lets the test plug
 * and unplug devices, inject reports and count handles. Frames read in the reader thread are
 * delivered through the GUI thread's events, so a test that expects them has to keep those
 * running, which WaitUntil does.
 */
#pragma once
// What the sensor-link tests share: a host that records what the link tells
// the program, simulated devices, and a link built over them.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>
#include <memory>
#include <vector>

#include "core/user_locale.h"
#include "sensor/sensor_link.h"
#include "sensor/sensor_link_host.h"
#include "sensor/simulated_backend.h"
#include "support/test_message_boxes.h"

namespace co2::test {

class TestHost final : public SensorLinkHost {
public:
    void setInputName(const QString& name) override { inputName = name; }
    void setDeviceLabel(const QString& text) override { label = text; }
    void setXorTable(const XorTable& table) override { xorTable = table; }
    bool correctionActive() const override { return correction; }
    void setUsbNumberList(const QString& list) override { usbNumberList = list; }
    bool deviceCountMessagesOn() const override { return countMessages; }
    void tellSensorCount(const Message& message, bool noneLeft) override { told.push_back({message, noneLeft}); }

    struct Told {
        Message message;
        bool noneLeft;
    };
    std::vector<Told> told;

    // These start non-empty so that a test can tell a value the link cleared from one it never
    // set.
    QString inputName = QStringLiteral("stale name");
    QString label = QStringLiteral("stale label");
    QString usbNumberList;
    XorTable xorTable{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    bool correction = false;
    bool countMessages = true;
};

// The ids keep SimulatedDevice's defaults, which discovery counts as a sensor. With a nullopt
// serial the scan shows "---" instead.
inline SimulatedDevice Sensor(const QString& path, std::optional<QString> serial = QStringLiteral("1.40"))
{
    SimulatedDevice d;
    d.path = path;
    d.manufacturer = QStringLiteral("Sensor Maker");
    d.product = QStringLiteral("CO2 Sensor");
    d.serial = std::move(serial);
    return d;
}

inline SimulatedDevice OtherDevice(const QString& path)
{
    SimulatedDevice d;
    d.path = path;
    d.vendorId = 0x1234;
    d.productId = 0x5678;
    d.manufacturer = QStringLiteral("Other");
    d.product = QStringLiteral("Keyboard");
    return d;
}

// Runs the GUI thread's events until `done` holds; false after 20 s.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds without
    // running any events.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

struct LinkFixture {
    explicit LinkFixture(std::vector<SimulatedDevice> devices = {})
    {
        auto owned = std::make_unique<SimulatedBackend>(std::move(devices));
        // The pointer has to be taken before the move below empties `owned`.
        backend = owned.get();
        link = std::make_unique<SensorLink>(std::move(owned), locale, host);
    }

    TestMessageBoxes boxes;
    FixedUserLocale locale;
    TestHost host;
    SimulatedBackend* backend = nullptr;  // owned by the link
    // Declared last and so destroyed first, while the locale and host it uses still exist.
    // `backend` dangles once this is reset.
    std::unique_ptr<SensorLink> link;
};

}  // namespace co2::test

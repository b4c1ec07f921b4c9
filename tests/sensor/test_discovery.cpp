/*
 * Checks how a scan turns the attached devices into a device table, a list of sensor indexes and
 * the USB number text, and how later count checks report a change. Each simulated device sits in
 * the table at its place in the enumeration, so expected indexes can be read off the pattern
 * string. Tests that open a sensor by USB number scan first. CheckSensorCount renews the count but
 * leaves the scanned list alone, so the two may differ until the next scan.
 */
#include <gtest/gtest.h>

#include "link_fixture.h"

using namespace co2;
using namespace co2::test;

namespace {

// The path number equals the letter's position, so "OSOSS" puts sensors at indexes 1, 3 and 4. An
// empty pattern gives no devices, and a letter other than S gives a device that is not a sensor.
std::vector<SimulatedDevice> Devices(const QString& pattern)
{
    // One letter a device: S a sensor, O another HID interface.
    std::vector<SimulatedDevice> devices;
    for (int i = 0; i < pattern.size(); ++i) {
        const QString path = QStringLiteral("/dev/hidraw%1").arg(i);
        devices.push_back(pattern[i] == QLatin1Char('S') ? Sensor(path) : OtherDevice(path));
    }
    return devices;
}

}  // namespace

TEST(DiscoveryTests, ScanListsSensorsByUsbNumber)
{
    struct Case {
        const char* name;
        QString devices;
        int deviceCount;
        SensorList sensors;
        QString usbNumbers;
    };
    // `sensors` holds zero-based table indexes, while the USB numbers count from 1. In the last
    // row the S letters stand at 30, 31 and 39; the table takes indexes 0 to 30, so just the first
    // of them is found and the text offers only 1.
    const Case cases[] = {
        // the list always offers 1, even with nothing attached
        {"no_hid_device", QString(), 0, {}, QStringLiteral("1\r\n")},
        {"only_other_devices", QStringLiteral("OO"), 2, {}, QStringLiteral("1\r\n")},
        // USB number k is the k-th sensor in enumeration order
        {"three_sensors_among_others", QStringLiteral("OSOSS"), 5, {1, 3, 4}, QStringLiteral("1\r\n2\r\n3\r\n")},
        // 31 interfaces are listed; sensors after the 31st are not found
        {"forty_interfaces",
         QString(30, QLatin1Char('O')) + QStringLiteral("SSOOOOOOOS"),
         31,
         {30},
         QStringLiteral("1\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFixture f(Devices(c.devices));
        f.link->ScanSensors();
        EXPECT_EQ(f.link->DeviceCount(), c.deviceCount);
        EXPECT_EQ(f.link->sensorList(), c.sensors);
        EXPECT_EQ(f.link->SensorCount(), static_cast<int>(c.sensors.size()));
        EXPECT_EQ(f.link->UsbNumberList(), c.usbNumbers);
        // The same text must reach the host, not just be available from the link.
        EXPECT_EQ(f.host.usbNumberList, c.usbNumbers);
        // Entries past the count have to be empty, so that code walking the whole table meets no
        // leftover device.
        for (int i = c.deviceCount; i < DeviceTableSize; ++i)
            EXPECT_TRUE(f.link->deviceTable()[static_cast<std::size_t>(i)].path.isEmpty()) << i;
    }
}

TEST(DiscoveryTests, UsbNumberTwoOpensTheSecondSensorFound)
{
    LinkFixture f(Devices(QStringLiteral("OSOSS")));
    f.link->ScanSensors();
    f.link->OpenSensor(2);
    ASSERT_TRUE(f.link->SensorOpen());
    // The sensors are at indexes 1, 3 and 4, so USB number 2 means index 3, not index 2.
    EXPECT_EQ(f.link->OpenDeviceIndex(), 3);
    EXPECT_EQ(f.backend->openHandles(3), 1);
    // The total over all devices is 1 as well, so neither the scan nor the opening left a handle
    // on another device.
    EXPECT_EQ(f.backend->openHandles(), 1);
}

TEST(DiscoveryTests, IdentityStringsAreKeptAndCut)
{
    // 5 characters plus 295 make 300, well past the 255 that the table keeps.
    const QString longPath = QStringLiteral("/dev/") + QString(295, QLatin1Char('p'));
    SimulatedDevice noSerial = Sensor(QStringLiteral("/dev/hidraw0"), std::nullopt);
    SimulatedDevice longOne = Sensor(longPath);
    longOne.manufacturer = QString(300, QLatin1Char('m'));
    LinkFixture f({noSerial, longOne});
    f.link->ScanSensors();
    const DeviceTable& t = f.link->deviceTable();
    // A missing serial becomes a visible placeholder rather than an empty text.
    EXPECT_EQ(t[0].serialNumber, QStringLiteral("---"));
    EXPECT_EQ(t[0].manufacturer, QStringLiteral("Sensor Maker"));
    EXPECT_EQ(t[0].product, QStringLiteral("CO2 Sensor"));
    EXPECT_EQ(t[0].versionNumber, 0x0100);
    ASSERT_EQ(longPath.size(), 300);
    // Path and manufacturer are cut separately, each to its first 255 units, and the short serial
    // of the same device stays whole.
    EXPECT_EQ(t[1].path, longPath.left(255));
    EXPECT_EQ(t[1].manufacturer, QString(255, QLatin1Char('m')));
    EXPECT_EQ(t[1].serialNumber, QStringLiteral("1.40"));
}

// The limit is 255 UTF-16 units. In the first case 254 letters plus a pair make 256; a plain cut
// would keep half the pair, so the whole pair goes and 254 units remain. In the second, 253
// letters and the first pair fill exactly 255, so that pair stays and the next one is dropped.
TEST(DiscoveryTests, CutTextKeepsSurrogatePairsWhole)
{
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units
    EXPECT_EQ(CutText(QString(254, QLatin1Char('a')) + smile), QString(254, QLatin1Char('a')));
    EXPECT_EQ(CutText(QString(253, QLatin1Char('a')) + smile + smile), QString(253, QLatin1Char('a')) + smile);
}

TEST(DiscoveryTests, ScanClosesTheOpenSensor)
{
    LinkFixture f(Devices(QStringLiteral("S")));
    f.link->ScanSensors();
    f.link->OpenSensor(1);
    ASSERT_TRUE(f.link->SensorOpen());
    // A rescan may give the USB numbers to other devices, so the handle from the earlier scan does
    // not outlive it.
    f.link->ScanSensors();
    EXPECT_FALSE(f.link->SensorOpen());
    EXPECT_EQ(f.link->OpenDeviceIndex(), -1);
    EXPECT_EQ(f.backend->openHandles(), 0);
}

// The device-change check: recount, and a box only for a change away from a
// non-zero count.
TEST(DiscoveryTests, SensorCountBoxRules)
{
    struct Case {
        const char* name;
        int atScan;                  // sensors plugged in at the scan
        std::vector<int> afterEach;  // sensors plugged in at each later check
        bool messagesOn;
        bool japanese;
        std::vector<QString> boxes;
    };
    const QString oneToTwo = QStringLiteral(
        "The number of connected sensors has changed (1 to 2)\r\nPlease execute \"Update list\"");
    const Case cases[] = {
        {"first_plug_is_silent", 0, {1}, true, false, {}},
        {"one_to_two", 1, {2}, true, false, {oneToTwo}},
        {"two_to_one",
         2,
         {1},
         true,
         false,
         {QStringLiteral("The number of connected sensors has changed (2 to 1)\r\n"
                         "Please execute \"Update list\"")}},
        {"last_sensor_pulled", 1, {0}, true, false, {QStringLiteral("CO2 sensor is not connected")}},
        {"one_to_two_japanese",
         1,
         {2},
         true,
         true,
         {QStringLiteral("接続センサー数が変化しました (1 → 2)\r\n「リスト更新」を実行してください")}},
        {"last_sensor_pulled_japanese", 1, {0}, true, true, {QStringLiteral("CO2センサーが接続されていません")}},
        // several notifications for one plug: the later checks find the same count
        {"repeated_events_one_box", 1, {2, 2, 2}, true, false, {oneToTwo}},
        {"messages_off", 1, {2, 0}, false, false, {}},
        // after 1 -> 0 the count is 0 again, so the next plug is silent
        {"pulled_then_plugged", 1, {0, 1}, true, false, {QStringLiteral("CO2 sensor is not connected")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFixture f(Devices(QStringLiteral("SSS")));
        f.host.countMessages = c.messagesOn;
        f.locale.values().japanese = c.japanese;
        // Sets all three devices on every call, so the number present is exactly n whatever the
        // step before left. They start out plugged in, which is why this also runs before the
        // scan.
        const auto plugFirst = [&](int n) {
            for (int i = 0; i < 3; ++i)
                f.backend->setPresent(i, i < n);
        };
        plugFirst(c.atScan);
        f.link->ScanSensors();
        // A copy, so the comparison after the checks is with the list as the scan left it.
        const SensorList scanned = f.link->sensorList();
        for (const int n : c.afterEach) {
            plugFirst(n);
            f.link->CheckSensorCount();
            // The count follows the devices even when messages are off or the change is a silent
            // one.
            EXPECT_EQ(f.link->SensorCount(), n);
        }
        // the scan's list stays until the next scan
        EXPECT_EQ(f.link->sensorList(), scanned);
        // Stops here on a mismatch, because the loop below indexes `told` by the number of
        // expected boxes.
        ASSERT_EQ(f.host.told.size(), c.boxes.size());
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_EQ(f.host.told[i].message.text, c.boxes[i]);
            EXPECT_EQ(f.host.told[i].message.kind, MessageKind::Information);
            EXPECT_EQ(f.host.told[i].message.buttons, unsigned{ButtonOk});
        }
    }
}

// Each change is told, and counted; whether a box already stands for the
// last one is the window's business. The open sensor is left alone.
TEST(DiscoveryTests, EachChangeIsToldAndTheOpenSensorStays)
{
    // Two of the three are present at the scan. Pulling index 1 takes the count from 2 to 1, and
    // plugging in index 2 brings it back to 2, so two messages are due. Index 0, the open one, is
    // never touched.
    LinkFixture f(Devices(QStringLiteral("SSS")));
    f.backend->setPresent(2, false);
    f.link->ScanSensors();
    f.link->OpenSensor(1);
    f.backend->setPresent(1, false);
    f.link->CheckSensorCount();
    f.backend->setPresent(2, true);
    f.link->CheckSensorCount();
    EXPECT_EQ(f.link->SensorCount(), 2);
    ASSERT_EQ(f.host.told.size(), 2u);
    EXPECT_EQ(f.host.told[0].message.text, QStringLiteral("The number of connected sensors has changed (2 to 1)\r\n"
                                                          "Please execute \"Update list\""));
    EXPECT_TRUE(f.link->SensorOpen());
    EXPECT_EQ(f.backend->openHandles(0), 1);
}

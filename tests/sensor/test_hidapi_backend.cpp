/*
 * Runs the hidraw backend against the machine's own devices, so the checks must hold whatever is
 * attached. Where the outcome depends on having no HID device, the test looks in sysfs first and
 * drops the check or skips itself. The last test needs no hardware: it gives the backend paths
 * that are not hidraw nodes and expects a plain failure result.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "link_fixture.h"
#include "sensor/hid_discovery.h"
#include "sensor/hidapi_backend.h"

using namespace co2;
using namespace co2::test;

// The real hidraw backend on whatever machine runs the tests (CI has no HID
// device; enumeration reads sysfs and does not open the nodes).
TEST(HidapiBackendTests, EnumerationListsWhateverIsThereWithoutFailing)
{
    HidapiBackend backend;
    DeviceTable table{};
    const int count = EnumerateHidDevices(backend, table, 0, 0);
    EXPECT_GE(count, 0);
    EXPECT_LE(count, MaxListedDevices);
    for (int i = 0; i < count; ++i)
        EXPECT_FALSE(table[static_cast<std::size_t>(i)].path.isEmpty());
    for (int i = count; i < DeviceTableSize; ++i)
        EXPECT_TRUE(table[static_cast<std::size_t>(i)].path.isEmpty());
    // entryList gives an empty list for a directory that does not exist, so a system without
    // hidraw counts as having no nodes.
    const QStringList nodes =
        QDir(QStringLiteral("/sys/class/hidraw")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Only the empty case fixes the count; with nodes present, the bounds above are all that is
    // checked.
    if (nodes.isEmpty()) {
        EXPECT_EQ(count, 0);
    }
}

TEST(HidapiBackendTests, WithoutASensorTheListOffersOneAndNothingOpens)
{
    // An attached sensor would be found and opened, and the expectations below would fail.
    if (!QDir(QStringLiteral("/sys/class/hidraw")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
        GTEST_SKIP() << "this machine has HID devices";
    FixedUserLocale locale;
    TestHost host;
    SensorLink link(std::make_unique<HidapiBackend>(), locale, host);
    link.ScanSensors();
    EXPECT_EQ(link.DeviceCount(), 0);
    EXPECT_EQ(link.SensorCount(), 0);
    EXPECT_EQ(link.UsbNumberList(), QStringLiteral("1\r\n"));
    // Number 1 is offered even with no sensor behind it, so choosing it must end in NotFound, with
    // no message to the host.
    link.OpenSensor(1);
    EXPECT_FALSE(link.SensorOpen());
    EXPECT_EQ(link.lastOpenFailure(), OpenFailure::NotFound);
    EXPECT_TRUE(host.told.empty());
}

TEST(HidapiBackendTests, OpeningWhatIsNoSensorFailsSafely)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile plain(dir.filePath(QStringLiteral("not-a-device")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    HidapiBackend backend;
    const HidOpenResult missing = backend.open(dir.filePath(QStringLiteral("hidraw99")));
    EXPECT_EQ(missing.device, nullptr);
    EXPECT_EQ(missing.failure, OpenFailure::NotFound);

    // hidapi itself crashes on a path that is no hidraw node
    for (const QString& notHidraw : {plain.fileName(), dir.path(), QStringLiteral("/dev/null")}) {
        // An ordinary file, a directory and a character device of another kind: each exists, yet
        // gets the same answer as the missing path above.
        SCOPED_TRACE(notHidraw.toStdString());
        const HidOpenResult r = backend.open(notHidraw);
        EXPECT_EQ(r.device, nullptr);
        EXPECT_EQ(r.failure, OpenFailure::NotFound);
    }
}

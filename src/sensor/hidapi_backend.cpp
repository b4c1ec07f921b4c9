#include "sensor/hidapi_backend.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <hidapi.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "sensor/hidraw_reader.h"

namespace co2 {

namespace {

// hid_init and hid_exit act on process-wide state; several backends may live
// at once (tests), so the last one out calls hid_exit.
std::mutex g_initLock;
int g_users = 0;

QString fromWide(const wchar_t* text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

// Reports are read from a descriptor of our own on the hidraw node, not
// through hidapi: hidapi's read can only wait with a time bound and hides its
// descriptor, so a reader on it must wake up every so often to see whether it
// should stop. Our own descriptor lets a read wait in poll() until a report
// comes or wake() ends it. hidapi still finds the device and sends the
// feature report. If the node cannot be opened a second time, reads go
// through hidapi in short bounded waits, as before.
class HidapiDevice final : public HidDevice {
public:
    HidapiDevice(hid_device* device, std::unique_ptr<HidrawReader> reader)
        : m_device(device), m_info(hid_get_device_info(device)), m_reader(std::move(reader))
    {}
    ~HidapiDevice() override { hid_close(m_device); }

    int read(std::uint8_t* data, std::size_t length) override
    {
        if (m_reader)
            return m_reader->read(data, length);
        while (!m_woken.exchange(false)) {
            const int n = hid_read_timeout(m_device, data, length, FallbackReadBoundMs);
            if (n != 0)
                return n;
        }
        return 0;
    }

    void wake() override
    {
        if (m_reader)
            m_reader->wake();
        else
            m_woken = true;
    }

    int sendFeatureReport(const std::uint8_t* data, std::size_t length) override
    {
        return hid_send_feature_report(m_device, data, length);
    }

    bool matches(std::uint16_t vendorId, std::uint16_t productId) const override
    {
        return HidIdentityMatches(m_info, vendorId, productId);
    }

private:
    // How long a wake may go unseen when reading through hidapi.
    static constexpr int FallbackReadBoundMs = 100;

    hid_device* m_device;
    const hid_device_info* m_info;                 // owned by the device, lives until hid_close
    const std::unique_ptr<HidrawReader> m_reader;  // empty: reads go through hidapi
    std::atomic<bool> m_woken{false};
};

// hidapi 0.13 frees an uninitialised pointer when the path it is given is
// not a hidraw node, so only hidraw character devices are handed to it.
bool isHidrawNode(const QByteArray& path)
{
    struct stat node {};
    if (::stat(path.constData(), &node) != 0 || !S_ISCHR(node.st_mode))
        return false;
    const QString subsystem =
        QFileInfo(QStringLiteral("/sys/dev/char/%1:%2/subsystem").arg(major(node.st_rdev)).arg(minor(node.st_rdev)))
            .symLinkTarget();
    return QFileInfo(subsystem).fileName() == QLatin1String("hidraw");
}

// hidapi reports a failed opening only as text; the node itself tells why.
OpenFailure probeOpenFailure(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return OpenFailure::NotFound;
    }
    return (errno == EACCES || errno == EPERM) ? OpenFailure::PermissionDenied : OpenFailure::NotFound;
}

}  // namespace

HidapiBackend::HidapiBackend()
{
    std::lock_guard guard(g_initLock);
    if (g_users++ == 0)
        hid_init();
}

HidapiBackend::~HidapiBackend()
{
    std::lock_guard guard(g_initLock);
    if (--g_users == 0)
        hid_exit();
}

HidDeviceInfo ReadHidIdentity(const hid_device_info& device)
{
    HidDeviceInfo info;
    info.path = device.path ? QFile::decodeName(device.path) : QString();
    info.vendorId = device.vendor_id;
    info.productId = device.product_id;
    info.versionNumber = device.release_number;
    info.manufacturer = fromWide(device.manufacturer_string);
    info.product = fromWide(device.product_string);
    info.serialNumber = fromWide(device.serial_number);
    if (info.serialNumber.isEmpty())
        info.serialNumber = NoSerialText();
    // hidapi cannot tell the input report length; reads then ask for 64 bytes.
    info.reportLength = 0;
    return info;
}

std::vector<HidDeviceInfo> ReadHidIdentities(const hid_device_info* list)
{
    std::vector<HidDeviceInfo> found;
    // A device with several top-level collections is listed once per
    // collection under one path; it is one interface.
    QSet<QByteArray> seen;
    for (const hid_device_info* d = list; d; d = d->next) {
        const QByteArray path(d->path ? d->path : "");
        if (seen.contains(path))
            continue;
        seen.insert(path);
        found.push_back(ReadHidIdentity(*d));
    }
    return found;
}

bool HidIdentityMatches(const hid_device_info* info, std::uint16_t vendorId, std::uint16_t productId)
{
    // A device that cannot say what it is never passes for the sensor.
    return info && info->vendor_id == vendorId && info->product_id == productId;
}

std::vector<HidDeviceInfo> HidapiBackend::enumerate()
{
    hid_device_info* list = hid_enumerate(0, 0);
    std::vector<HidDeviceInfo> found = ReadHidIdentities(list);
    hid_free_enumeration(list);
    return found;
}

HidOpenResult HidapiBackend::open(const QString& path)
{
    const QByteArray nativePath = QFile::encodeName(path);
    if (!isHidrawNode(nativePath))
        return {nullptr, OpenFailure::NotFound};
    if (hid_device* device = hid_open_path(nativePath.constData()))
        return {std::make_unique<HidapiDevice>(device, HidrawReader::open(nativePath)), OpenFailure::None};
    return {nullptr, probeOpenFailure(nativePath)};
}

}  // namespace co2

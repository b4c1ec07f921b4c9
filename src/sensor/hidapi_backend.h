#pragma once

#include "sensor/hid_backend.h"

struct hid_device_info;

namespace co2 {

// The system's hidraw devices through hidapi. Enumeration reads sysfs, so
// nodes this user may not open are still listed, with their identity.
class HidapiBackend final : public HidBackend {
public:
    HidapiBackend();
    ~HidapiBackend() override;
    HidapiBackend(const HidapiBackend&) = delete;
    HidapiBackend& operator=(const HidapiBackend&) = delete;

    std::vector<HidDeviceInfo> enumerate() override;
    HidOpenResult open(const QString& path) override;
    bool watchesSystemDevices() const override { return true; }
};

// One enumerated device's identity; what hidapi cannot tell stays empty, and
// a missing serial string reads "---".
HidDeviceInfo ReadHidIdentity(const hid_device_info& device);

// The identities of an enumeration list, one per path, first entry kept.
std::vector<HidDeviceInfo> ReadHidIdentities(const hid_device_info* list);

// Whether an opened device's own record (nullptr when hidapi could not give
// one) names the vendor and product.
bool HidIdentityMatches(const hid_device_info* info, std::uint16_t vendorId, std::uint16_t productId);

}  // namespace co2

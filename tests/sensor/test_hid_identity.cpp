/*
 * Checks how hidapi's linked records turn into the program's own HidDeviceInfo values, with the
 * records made in memory so that no hardware is touched. A single record is converted field by
 * field, then a chain joined through next is turned into a list with one entry per path, and last
 * an opened device's record is compared with a wanted vendor and product. The tests share the
 * record() helper and no state.
 */
#include <gtest/gtest.h>

#include <hidapi.h>
#include <vector>

#include "sensor/hidapi_backend.h"

using namespace co2;

// hidapi's records, built by hand: the mapping of the real backend, which
// the simulated sensor never passes through.

namespace {

// Starts from a zeroed record, so next and the strings not set here are null. The pointers are
// stored without copying: the text must outlive the record, as the literals used here do. The
// const_casts are there because hidapi declares these fields as non-const.
hid_device_info record(const char* path, unsigned short vendor, unsigned short product, const wchar_t* serial = nullptr)
{
    hid_device_info d{};
    d.path = const_cast<char*>(path);
    d.vendor_id = vendor;
    d.product_id = product;
    d.serial_number = const_cast<wchar_t*>(serial);
    return d;
}

}  // namespace

TEST(HidIdentityTest, RecordToIdentity)
{
    struct Case {
        const char* name;
        const wchar_t* manufacturer;
        const wchar_t* product;
        const wchar_t* serial;
        const char* expectedSerial;
    };
    // A missing and an empty serial must both read as "---", while a missing manufacturer or
    // product becomes an empty string.
    const Case cases[] = {
        {"every_string", L"Maker", L"Sensor", L"0001", "0001"},
        {"serial_missing", L"Maker", L"Sensor", nullptr, "---"},
        {"serial_empty", L"Maker", L"Sensor", L"", "---"},
        {"no_strings_at_all", nullptr, nullptr, nullptr, "---"},
        {"wide_characters", L"\u6e2c\u5b9a", L"\u00c9l\u00e9ment", L"\u00df1", "\u00df1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hid_device_info d = record("/dev/hidraw3", 0x04D9, 0xA052, c.serial);
        d.release_number = 0x0201;
        d.manufacturer_string = const_cast<wchar_t*>(c.manufacturer);
        d.product_string = const_cast<wchar_t*>(c.product);
        const HidDeviceInfo info = ReadHidIdentity(d);
        EXPECT_EQ(info.path, QStringLiteral("/dev/hidraw3"));
        EXPECT_EQ(info.vendorId, 0x04D9);
        EXPECT_EQ(info.productId, 0xA052);
        EXPECT_EQ(info.versionNumber, 0x0201);
        EXPECT_EQ(info.manufacturer, c.manufacturer ? QString::fromWCharArray(c.manufacturer) : QString());
        EXPECT_EQ(info.product, c.product ? QString::fromWCharArray(c.product) : QString());
        EXPECT_EQ(info.serialNumber, QString::fromUtf8(c.expectedSerial));
        // A hidapi record carries no report length, so the field has to stay 0 here.
        EXPECT_EQ(info.reportLength, 0);
    }
}

TEST(HidIdentityTest, OneIdentityPerPathFirstEntryKept)
{
    // hidapi lists a device once per top-level collection, under one path.
    hid_device_info a1 = record("/dev/hidraw0", 0x04D9, 0xA052, L"first");
    hid_device_info b = record("/dev/hidraw1", 0x046D, 0xC52B);
    hid_device_info a2 = record("/dev/hidraw0", 0x04D9, 0xA052, L"second");
    hid_device_info c = record("/dev/hidraw2", 0x04D9, 0xA052);
    // The chain runs a1, b, a2, c. The repeated path is not next to its first entry, so comparing
    // neighbours alone would miss it; four records must give three entries.
    a1.next = &b;
    b.next = &a2;
    a2.next = &c;
    const std::vector<HidDeviceInfo> found = ReadHidIdentities(&a1);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].path, QStringLiteral("/dev/hidraw0"));
    EXPECT_EQ(found[0].serialNumber, QStringLiteral("first"));
    EXPECT_EQ(found[1].path, QStringLiteral("/dev/hidraw1"));
    EXPECT_EQ(found[2].path, QStringLiteral("/dev/hidraw2"));
    EXPECT_TRUE(ReadHidIdentities(nullptr).empty());
}

TEST(HidIdentityTest, OpenedDeviceMustNameTheSensor)
{
    struct Case {
        const char* name;
        bool known;
        unsigned short vendor, product;
        bool matches;
    };
    // The swapped pair shows that each number is compared with its own counterpart, and a null
    // record must count as no match.
    const Case cases[] = {
        {"the_sensor", true, 0x04D9, 0xA052, true},
        {"other_product", true, 0x04D9, 0xA053, false},
        {"other_vendor", true, 0x04DA, 0xA052, false},
        {"both_swapped", true, 0xA052, 0x04D9, false},
        {"no_record", false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const hid_device_info d = record("/dev/hidraw0", c.vendor, c.product);
        EXPECT_EQ(HidIdentityMatches(c.known ? &d : nullptr, 0x04D9, 0xA052), c.matches);
    }
}

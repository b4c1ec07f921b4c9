#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace co2 {

// Reads input reports from an open hidraw node: a read blocks in poll() on
// the node and on an eventfd, so it takes no time while the device is quiet
// and wake() ends it from any thread. One read() of the node gives one
// report.
class HidrawReader {
public:
    // Opens `path` for reading; empty when it cannot be opened.
    static std::unique_ptr<HidrawReader> open(const QByteArray& path);
    // Takes over a descriptor that gives one report a read (a hidraw node, or
    // a datagram socket in tests). Empty when no eventfd could be made.
    static std::unique_ptr<HidrawReader> adopt(int descriptor);
    ~HidrawReader();
    HidrawReader(const HidrawReader&) = delete;
    HidrawReader& operator=(const HidrawReader&) = delete;

    // As HidDevice::read: bytes of one report, 0 when woken, -1 on failure
    // (the node gone, or its other end closed).
    int read(std::uint8_t* data, std::size_t length);
    void wake();

private:
    HidrawReader(int descriptor, int wakeDescriptor);

    const int m_descriptor;
    const int m_wakeDescriptor;
};

}  // namespace co2

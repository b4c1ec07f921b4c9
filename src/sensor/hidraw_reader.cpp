#include "sensor/hidraw_reader.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace co2 {

std::unique_ptr<HidrawReader> HidrawReader::open(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return adopt(fd);
}

std::unique_ptr<HidrawReader> HidrawReader::adopt(int descriptor)
{
    // The wait is in poll(); a read must never block on the node itself.
    const int flags = ::fcntl(descriptor, F_GETFL);
    const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) < 0 || wakeFd < 0) {
        ::close(descriptor);
        if (wakeFd >= 0)
            ::close(wakeFd);
        return nullptr;
    }
    return std::unique_ptr<HidrawReader>(new HidrawReader(descriptor, wakeFd));
}

HidrawReader::HidrawReader(int descriptor, int wakeDescriptor)
    : m_descriptor(descriptor), m_wakeDescriptor(wakeDescriptor)
{}

HidrawReader::~HidrawReader()
{
    ::close(m_descriptor);
    ::close(m_wakeDescriptor);
}

int HidrawReader::read(std::uint8_t* data, std::size_t length)
{
    for (;;) {
        pollfd fds[2] = {{m_descriptor, POLLIN, 0}, {m_wakeDescriptor, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (fds[1].revents & POLLIN) {
            // Takes the wake: the counter goes back to zero.
            eventfd_t count = 0;
            ::eventfd_read(m_wakeDescriptor, &count);
            return 0;
        }
        // Reports queued before a hang-up are still read; poll() then gives
        // POLLIN with POLLHUP.
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(m_descriptor, data, length);
            if (n > 0)
                return static_cast<int>(n);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            return -1;  // an error such as ENODEV or EIO, or the end of the stream
        }
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            return -1;
    }
}

void HidrawReader::wake()
{
    ::eventfd_write(m_wakeDescriptor, 1);
}

}  // namespace co2

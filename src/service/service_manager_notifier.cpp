/*
 * Sends state messages as datagrams to the socket that the environment names. The constructor
 * clears a name it cannot use, and an empty name is the one mark that nobody listens, which send
 * checks first. The descriptor is opened at the first send, kept for later ones and owned by one
 * object: a move hands it over and leaves -1 behind.
 */
#include "service/service_manager_notifier.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace co2 {

namespace {

// Zero means no watchdog: the result for a value that is unset, malformed, out of range or not
// positive, or meant for another process.
std::chrono::microseconds WatchdogFromEnvironment()
{
    const char* usec = std::getenv("WATCHDOG_USEC");
    if (!usec)
        return std::chrono::microseconds{0};
    if (const char* pid = std::getenv("WATCHDOG_PID")) {
        long value = 0;
        const auto [end, error] = std::from_chars(pid, pid + std::strlen(pid), value);
        if (error != std::errc() || *end != '\0' || value != long(::getpid()))
            return std::chrono::microseconds{0};
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(usec, usec + std::strlen(usec), value);
    // from_chars stops at the first character outside the number, so "30x" parses as 30 and only
    // the test of *end refuses it.
    if (error != std::errc() || *end != '\0' || value <= 0)
        return std::chrono::microseconds{0};
    return std::chrono::microseconds{value};
}

}  // namespace

ServiceManagerNotifier::ServiceManagerNotifier(std::string socketName, std::chrono::microseconds watchdog)
    : m_socketName(std::move(socketName)), m_watchdog(watchdog)
{
    // Only a file system path or an abstract name; sockaddr_un's path must
    // hold it.
    if (m_socketName.size() < 2 || (m_socketName[0] != '/' && m_socketName[0] != '@')
        || m_socketName.size() >= sizeof(sockaddr_un::sun_path)) {
        m_socketName.clear();
        m_watchdog = std::chrono::microseconds{0};
    }
}

ServiceManagerNotifier ServiceManagerNotifier::FromEnvironment()
{
    const char* socket = std::getenv("NOTIFY_SOCKET");
    return ServiceManagerNotifier(socket ? socket : "", WatchdogFromEnvironment());
}

ServiceManagerNotifier::ServiceManagerNotifier(ServiceManagerNotifier&& other) noexcept
    : m_socketName(std::move(other.m_socketName)),
      m_watchdog(other.m_watchdog),
      m_socket(std::exchange(other.m_socket, -1))
{
    // A moved-from string need not be empty; clearing it makes the source stop listening.
    other.m_socketName.clear();
}

ServiceManagerNotifier& ServiceManagerNotifier::operator=(ServiceManagerNotifier&& other) noexcept
{
    if (this != &other) {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socketName = std::exchange(other.m_socketName, {});
        m_watchdog = other.m_watchdog;
        m_socket = std::exchange(other.m_socket, -1);
    }
    return *this;
}

ServiceManagerNotifier::~ServiceManagerNotifier()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

bool ServiceManagerNotifier::send(std::string_view message)
{
    if (!listening())
        return false;
    if (m_socket < 0) {
        m_socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (m_socket < 0)
            return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, m_socketName.data(), m_socketName.size());
    // The '@' stands for the zero byte that marks an abstract name.
    if (address.sun_path[0] == '@')
        address.sun_path[0] = '\0';
    // Counts the name's bytes only, as trailing zeros would belong to an abstract name: "@ab" adds
    // 3 to the offset.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + m_socketName.size());
    // A full queue of a busy manager must not stop the event loop: the next
    // keep-alive or status follows soon enough.
    ssize_t sent;
    do
        sent = ::sendto(m_socket, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                        reinterpret_cast<const sockaddr*>(&address), length);
    while (sent < 0 && errno == EINTR);
    return sent == ssize_t(message.size());
}

}  // namespace co2

#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace co2 {

// Tells the service manager how the service is doing, by the protocol that
// sd_notify(3) documents as stable: one datagram of "KEY=value" lines to the
// AF_UNIX socket that NOTIFY_SOCKET names ("@..." for the abstract
// namespace). Written here rather than linked from libsystemd, which the
// service would load for these few lines only. Without NOTIFY_SOCKET (a
// start by hand, a manager that does not listen) every call does nothing.
class ServiceManagerNotifier {
public:
    ServiceManagerNotifier() = default;
    // `watchdog`: the interval the manager expects keep-alives within; zero
    // for none.
    ServiceManagerNotifier(std::string socketName, std::chrono::microseconds watchdog);
    // NOTIFY_SOCKET, and WATCHDOG_USEC when WATCHDOG_PID is unset or names
    // this process (a watchdog meant for another process is not ours).
    static ServiceManagerNotifier FromEnvironment();

    ServiceManagerNotifier(ServiceManagerNotifier&& other) noexcept;
    ServiceManagerNotifier& operator=(ServiceManagerNotifier&& other) noexcept;
    ~ServiceManagerNotifier();

    bool listening() const { return !m_socketName.empty(); }
    std::chrono::microseconds watchdogInterval() const { return m_watchdog; }

    // Sends one message ("READY=1", "STATUS=...\nWATCHDOG=1"); false when it
    // could not be sent or nobody listens.
    bool send(std::string_view message);

private:
    std::string m_socketName;
    std::chrono::microseconds m_watchdog{0};
    int m_socket = -1;
};

}  // namespace co2

#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <sys/types.h>

namespace co2 {

// Hands one message to many connected stream sockets, without waiting and
// without SIGPIPE. With a thousand clients a reading costs a thousand
// sends, and one system call each is most of the relay's CPU; an io_uring
// takes a whole batch in one call, with the same result for every socket
// as send() would give. Where io_uring is missing or refused (an old
// kernel, a sandbox), it falls back to one send() a socket.
class FanOutSender final {
public:
    enum class Path { Batched, OneByOne };

    explicit FanOutSender(Path path = Path::Batched);
    ~FanOutSender();
    FanOutSender(const FanOutSender&) = delete;
    FanOutSender& operator=(const FanOutSender&) = delete;

    // `taken[i]` is then what send(descriptors[i], data, size,
    // MSG_NOSIGNAL | MSG_DONTWAIT) returns: the bytes the kernel took, or
    // -errno. `taken` has at least as many entries as `descriptors`.
    void send(const char* data, std::size_t size, std::span<const int> descriptors, std::span<ssize_t> taken);

    // Whether the sends go through io_uring; false once it failed.
    bool batched();

private:
    class Ring;
    Ring* ring();

    const Path m_path;
    std::unique_ptr<Ring> m_ring;  // opened at the first send
    bool m_ringTried = false;
};

}  // namespace co2

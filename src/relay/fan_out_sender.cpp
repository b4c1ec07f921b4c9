#include "relay/fan_out_sender.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <liburing.h>
#include <limits>
#include <sys/socket.h>

namespace co2 {

namespace {

// Sends handed to the kernel in one call; a thousand clients take four.
inline constexpr unsigned RingEntries = 256;
inline constexpr int SendFlags = MSG_NOSIGNAL | MSG_DONTWAIT;
// Marks the sockets the ring did not take, for the fallback to send.
inline constexpr ssize_t NotSent = std::numeric_limits<ssize_t>::min();

ssize_t sendOne(int descriptor, const char* data, std::size_t size)
{
    const ssize_t sent = ::send(descriptor, data, size, SendFlags);
    return sent >= 0 ? sent : -errno;
}

}  // namespace

// An io_uring of liburing. A send with MSG_DONTWAIT never waits inside the
// kernel: each one is done before the call that submits it returns, a full
// socket answering -EAGAIN and a partial one the bytes it took, as send()
// would.
class FanOutSender::Ring final {
public:
    static std::unique_ptr<Ring> Open();
    ~Ring()
    {
        if (m_open)
            io_uring_queue_exit(&m_ring);
    }
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;

    // Fills `taken` for the sockets it handled; false when the ring failed,
    // leaving NotSent for the sockets it never took.
    bool send(const char* data, std::size_t size, std::span<const int> descriptors, std::span<ssize_t> taken);

private:
    Ring() = default;
    bool sendBatch(const char* data, std::size_t size, std::size_t first, std::span<const int> descriptors,
                   std::span<ssize_t> taken);
    unsigned reap(std::span<ssize_t> taken);

    io_uring m_ring{};
    bool m_open = false;
    unsigned m_batch = 0;  // submission entries
};

std::unique_ptr<FanOutSender::Ring> FanOutSender::Ring::Open()
{
    io_uring_params params{};
    // A socket that fails does not hold up the ones after it.
    params.flags = IORING_SETUP_SUBMIT_ALL;
    std::unique_ptr<Ring> opened(new Ring);
    // Fails (-ENOSYS, -EPERM, -EINVAL for a kernel without that flag) where
    // io_uring is missing, refused by a sandbox or too old.
    if (io_uring_queue_init_params(RingEntries, &opened->m_ring, &params) < 0)
        return nullptr;
    opened->m_open = true;
    opened->m_batch = params.sq_entries;
    return opened;
}

bool FanOutSender::Ring::send(const char* data, std::size_t size, std::span<const int> descriptors,
                              std::span<ssize_t> taken)
{
    for (std::size_t first = 0; first < descriptors.size(); first += m_batch) {
        if (!sendBatch(data, size, first, descriptors, taken))
            return false;
    }
    return true;
}

bool FanOutSender::Ring::sendBatch(const char* data, std::size_t size, std::size_t first,
                                   std::span<const int> descriptors, std::span<ssize_t> taken)
{
    // The queue is empty between batches, so every entry is there.
    const auto count = unsigned(std::min<std::size_t>(m_batch, descriptors.size() - first));
    for (unsigned i = 0; i < count; ++i) {
        io_uring_sqe* entry = io_uring_get_sqe(&m_ring);
        io_uring_prep_send(entry, descriptors[first + i], data, size, SendFlags);
        io_uring_sqe_set_data64(entry, first + i);
    }

    unsigned completed = 0;
    while (completed < count) {
        const int entered = io_uring_submit_and_wait(&m_ring, count - completed);
        completed += reap(taken);
        if (entered < 0 && entered != -EINTR && completed < count) {
            // What the kernel never took is sent one by one; what it took
            // and never finished cannot be repeated without doubling it, so
            // its client counts as broken.
            const unsigned unread = io_uring_sq_ready(&m_ring);
            for (unsigned i = 0; i < count - unread; ++i) {
                if (taken[first + i] == NotSent)
                    taken[first + i] = -EIO;
            }
            return false;
        }
    }
    return true;
}

unsigned FanOutSender::Ring::reap(std::span<ssize_t> taken)
{
    unsigned head;
    unsigned reaped = 0;
    io_uring_cqe* done;
    io_uring_for_each_cqe(&m_ring, head, done)
    {
        const std::uint64_t slot = io_uring_cqe_get_data64(done);
        if (slot < taken.size())
            taken[std::size_t(slot)] = done->res;
        ++reaped;
    }
    io_uring_cq_advance(&m_ring, reaped);
    return reaped;
}

FanOutSender::FanOutSender(Path path) : m_path(path)
{}

FanOutSender::~FanOutSender() = default;

FanOutSender::Ring* FanOutSender::ring()
{
    if (!m_ringTried && m_path == Path::Batched) {
        m_ringTried = true;
        m_ring = Ring::Open();
    }
    return m_ring.get();
}

bool FanOutSender::batched()
{
    return ring() != nullptr;
}

void FanOutSender::send(const char* data, std::size_t size, std::span<const int> descriptors, std::span<ssize_t> taken)
{
    std::fill_n(taken.begin(), descriptors.size(), NotSent);
    if (Ring* batch = ring(); batch && !batch->send(data, size, descriptors, taken))
        m_ring.reset();  // failed once: one by one from now on
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
        if (taken[i] == NotSent)
            taken[i] = sendOne(descriptors[i], data, size);
    }
}

}  // namespace co2

#include "relay/fan_out_sender.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace co2 {

namespace {

// Sends handed to the kernel in one call; a thousand clients take four.
inline constexpr unsigned RingEntries = 256;
inline constexpr int SendFlags = MSG_NOSIGNAL | MSG_DONTWAIT;
// Marks the sockets the ring did not take, for the fallback to send.
inline constexpr ssize_t NotSent = std::numeric_limits<ssize_t>::min();

unsigned loadAcquire(const unsigned* at)
{
    return std::atomic_ref<const unsigned>(*at).load(std::memory_order_acquire);
}

void storeRelease(unsigned* at, unsigned value)
{
    std::atomic_ref<unsigned>(*at).store(value, std::memory_order_release);
}

ssize_t sendOne(int descriptor, const char* data, std::size_t size)
{
    const ssize_t sent = ::send(descriptor, data, size, SendFlags);
    return sent >= 0 ? sent : -errno;
}

}  // namespace

// The submission and completion queues shared with the kernel, mapped into
// this process. A send with MSG_DONTWAIT never waits inside the kernel:
// each one is done before the call that submits it returns, a full socket
// answering -EAGAIN and a partial one the bytes it took, as send() would.
class FanOutSender::Ring final {
public:
    static std::unique_ptr<Ring> Open();
    ~Ring();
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

    int m_fd = -1;
    void* m_queues = MAP_FAILED;
    std::size_t m_queueBytes = 0;
    io_uring_sqe* m_entries = static_cast<io_uring_sqe*>(MAP_FAILED);
    std::size_t m_entryBytes = 0;
    unsigned m_sqEntries = 0;
    unsigned* m_sqHead = nullptr;
    unsigned* m_sqTail = nullptr;
    unsigned m_sqMask = 0;
    unsigned* m_sqArray = nullptr;
    unsigned* m_cqHead = nullptr;
    unsigned* m_cqTail = nullptr;
    unsigned m_cqMask = 0;
    io_uring_cqe* m_cqes = nullptr;
};

std::unique_ptr<FanOutSender::Ring> FanOutSender::Ring::Open()
{
    io_uring_params params{};
    // A socket that fails does not hold up the ones after it.
    params.flags = IORING_SETUP_SUBMIT_ALL;
    const int fd = int(::syscall(__NR_io_uring_setup, RingEntries, &params));
    if (fd < 0)
        return nullptr;
    std::unique_ptr<Ring> ring(new Ring);
    ring->m_fd = fd;
    const unsigned needed = IORING_FEAT_SINGLE_MMAP | IORING_FEAT_NODROP;
    if ((params.features & needed) != needed)
        return nullptr;
    ring->m_queueBytes = std::max(params.sq_off.array + params.sq_entries * sizeof(unsigned),
                                  params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe));
    ring->m_queues = ::mmap(nullptr, ring->m_queueBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd,
                            IORING_OFF_SQ_RING);
    if (ring->m_queues == MAP_FAILED)
        return nullptr;
    ring->m_entryBytes = params.sq_entries * sizeof(io_uring_sqe);
    ring->m_entries = static_cast<io_uring_sqe*>(
        ::mmap(nullptr, ring->m_entryBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, IORING_OFF_SQES));
    if (ring->m_entries == MAP_FAILED)
        return nullptr;
    auto* base = static_cast<char*>(ring->m_queues);
    const auto at = [base](std::uint32_t offset) { return reinterpret_cast<unsigned*>(base + offset); };
    ring->m_sqEntries = params.sq_entries;
    ring->m_sqHead = at(params.sq_off.head);
    ring->m_sqTail = at(params.sq_off.tail);
    ring->m_sqMask = *at(params.sq_off.ring_mask);
    ring->m_sqArray = at(params.sq_off.array);
    ring->m_cqHead = at(params.cq_off.head);
    ring->m_cqTail = at(params.cq_off.tail);
    ring->m_cqMask = *at(params.cq_off.ring_mask);
    ring->m_cqes = reinterpret_cast<io_uring_cqe*>(base + params.cq_off.cqes);
    return ring;
}

FanOutSender::Ring::~Ring()
{
    if (m_entries != MAP_FAILED)
        ::munmap(m_entries, m_entryBytes);
    if (m_queues != MAP_FAILED)
        ::munmap(m_queues, m_queueBytes);
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FanOutSender::Ring::send(const char* data, std::size_t size, std::span<const int> descriptors,
                              std::span<ssize_t> taken)
{
    for (std::size_t first = 0; first < descriptors.size(); first += m_sqEntries) {
        if (!sendBatch(data, size, first, descriptors, taken))
            return false;
    }
    return true;
}

bool FanOutSender::Ring::sendBatch(const char* data, std::size_t size, std::size_t first,
                                   std::span<const int> descriptors, std::span<ssize_t> taken)
{
    const auto count = unsigned(std::min<std::size_t>(m_sqEntries, descriptors.size() - first));
    unsigned tail = *m_sqTail;
    for (unsigned i = 0; i < count; ++i, ++tail) {
        const unsigned slot = tail & m_sqMask;
        io_uring_sqe& entry = m_entries[slot];
        entry = io_uring_sqe{};
        entry.opcode = IORING_OP_SEND;
        entry.fd = descriptors[first + i];
        entry.addr = reinterpret_cast<std::uintptr_t>(data);
        entry.len = unsigned(size);
        entry.msg_flags = SendFlags;
        entry.user_data = first + i;
        m_sqArray[slot] = slot;
    }
    storeRelease(m_sqTail, tail);

    unsigned completed = 0;
    while (completed < count) {
        const unsigned toSubmit = tail - loadAcquire(m_sqHead);
        const long entered = ::syscall(__NR_io_uring_enter, m_fd, toSubmit, count - completed, IORING_ENTER_GETEVENTS,
                                       nullptr, 0);
        completed += reap(taken);
        if (entered < 0 && errno != EINTR && completed < count) {
            // What the kernel never took is sent one by one; what it took
            // and never finished cannot be repeated without doubling it, so
            // its client counts as broken.
            const unsigned unread = tail - loadAcquire(m_sqHead);
            storeRelease(m_sqTail, tail - unread);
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
    unsigned head = *m_cqHead;
    const unsigned end = loadAcquire(m_cqTail);
    for (; head != end; ++head) {
        const io_uring_cqe& done = m_cqes[head & m_cqMask];
        if (done.user_data < taken.size())
            taken[std::size_t(done.user_data)] = done.res;
    }
    const unsigned reaped = end - *m_cqHead;
    storeRelease(m_cqHead, head);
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

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "relay/fan_out_sender.h"

using co2::FanOutSender;

namespace {

// A connected pair of stream sockets with small buffers, so that a socket
// fills after a few kilobytes.
struct SocketPair {
    // -1 stands for no open descriptor, both here and in the receiver.
    int sender = -1;
    int receiver = -1;

    SocketPair() = default;
    SocketPair(SocketPair&& other) noexcept : sender(other.sender), receiver(other.receiver)
    {
        // The moved-from pair gives up its descriptors; otherwise its destructor would close them
        // under the new owner, for example when a vector of pairs grows.
        other.sender = other.receiver = -1;
    }
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;
    ~SocketPair()
    {
        if (sender >= 0)
            ::close(sender);
        if (receiver >= 0)
            ::close(receiver);
    }

    // Sends until the kernel takes nothing more.
    void fill() const
    {
        const std::string chunk(4096, 'x');
        // Nobody reads meanwhile, so both buffers fill up until send() returns -1. Without
        // MSG_DONTWAIT, a blocking socket would hang here.
        while (::send(sender, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0) {
        }
    }
    // The peer goes away at once, with a reset rather than an orderly close.
    void resetByPeer()
    {
        // Lingering for zero seconds makes close() drop the connection with a reset.
        const linger now{1, 0};
        ::setsockopt(receiver, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        ::close(receiver);
        // Keeps the destructor from closing the same number again, which might belong to another
        // socket by then.
        receiver = -1;
    }
    std::string receiveWaiting() const
    {
        std::string got;
        char buffer[65536];
        ssize_t n;
        // Stops as soon as nothing is waiting, so the result may be only part of what is still on
        // its way.
        while ((n = ::recv(receiver, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            got.append(buffer, std::size_t(n));
        return got;
    }
};

// TCP pairs on loopback, as the relay's clients connect.
class Loopback {
public:
    Loopback()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&at), sizeof at);
        // The address was bound with port 0, which lets the kernel pick a free one; reading it
        // back gives pair() the port to connect to.
        socklen_t length = sizeof at;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&at), &length);
        m_address = at;
        ::listen(m_listener, 512);
    }
    ~Loopback() { ::close(m_listener); }
    Loopback(const Loopback&) = delete;
    Loopback& operator=(const Loopback&) = delete;

    // The connecting end receives and the accepted end sends. If connecting or accepting fails,
    // the sender is -1, which callers check before use.
    SocketPair pair() const
    {
        SocketPair p;
        // The receive buffer is set before connecting, because TCP settles its window when the
        // connection is made.
        const int small = 4096;
        p.receiver = ::socket(AF_INET, SOCK_STREAM, 0);
        ::setsockopt(p.receiver, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        // The kernel completes the connection from the listen backlog, so one thread can connect
        // first and accept afterwards.
        if (::connect(p.receiver, reinterpret_cast<const sockaddr*>(&m_address), sizeof m_address) != 0)
            return p;
        // Non-blocking, so that a full socket answers with EAGAIN instead of holding up the
        // sender.
        p.sender = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK);
        ::setsockopt(p.sender, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        return p;
    }

private:
    int m_listener = -1;
    sockaddr_in m_address{};
};

// A connected Unix stream pair with a small send buffer. Filled, it stays
// full until its reader reads: the bytes sit in the reader's queue at once.
// A loopback TCP socket filled until EAGAIN is not a stable state: a loaded
// kernel delivers the queued segments later and frees room in the sender.
SocketPair UnixPair()
{
    SocketPair p;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0)
        return p;
    p.sender = ends[0];
    p.receiver = ends[1];
    const int small = 4096;
    ::setsockopt(p.sender, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    return p;
}

std::string Pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    // 251 does not divide the usual buffer sizes, so misplaced blocks show: a shift by 4096 bytes
    // moves the pattern by 80.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

// From now on this process's io_uring_setup fails with `error`, as under a
// sandbox's seccomp filter (EPERM) or on a kernel without io_uring (ENOSYS).
bool RefuseIoUring(int error)
{
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (unsigned(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

const char* PathName(FanOutSender::Path path, FanOutSender& sender)
{
    if (path == FanOutSender::Path::OneByOne)
        return "one_by_one";
    // The kernel may refuse io_uring, and the checks hold then too; the label tells in a failure
    // which way was really taken.
    return sender.batched() ? "batched_io_uring" : "batched_but_io_uring_refused";
}

}  // namespace

// Both paths answer each socket as send() would: all of a message a
// reader's kernel has room for, the beginning of one too large, nothing for
// a full socket, an error (and no SIGPIPE) for a peer that went away.
TEST(FanOutSenderTest, EachSocketGetsWhatSendWouldGiveIt)
{
    enum class Peer { Reading, Full, Reset };
    enum class Outcome { All, Part, WouldBlock, Broken };
    struct Case {
        const char* name;
        Peer peer;
        std::size_t size;
        Outcome outcome;
    };
    const Case cases[] = {
        {"reader_takes_a_frame", Peer::Reading, 10, Outcome::All},
        {"message_larger_than_the_buffers_is_cut", Peer::Reading, 4 << 20, Outcome::Part},
        {"full_socket_takes_nothing", Peer::Full, 10, Outcome::WouldBlock},
        {"peer_that_went_away", Peer::Reset, 10, Outcome::Broken},
    };
    const Loopback loopback;
    for (const auto path : {FanOutSender::Path::Batched, FanOutSender::Path::OneByOne}) {
        FanOutSender sender(path);
        SCOPED_TRACE(PathName(path, sender));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SocketPair pair = c.peer == Peer::Full ? UnixPair() : loopback.pair();
            ASSERT_GE(pair.sender, 0);
            if (c.peer == Peer::Full)
                pair.fill();
            else if (c.peer == Peer::Reset)
                pair.resetByPeer();
            const std::string message = Pattern(c.size);
            const int descriptors[] = {pair.sender};
            ssize_t taken[1] = {};
            sender.send(message.data(), message.size(), descriptors, taken);

            switch (c.outcome) {
            case Outcome::All:
                EXPECT_EQ(taken[0], ssize_t(c.size));
                break;
            case Outcome::Part:
                EXPECT_GT(taken[0], 0);
                EXPECT_LT(taken[0], ssize_t(c.size));
                break;
            case Outcome::WouldBlock:
                EXPECT_TRUE(taken[0] == -EAGAIN || taken[0] == -EWOULDBLOCK) << taken[0];
                break;
            case Outcome::Broken:
                EXPECT_TRUE(taken[0] == -EPIPE || taken[0] == -ECONNRESET) << taken[0];
                break;
            }
            if (c.peer == Peer::Reading && taken[0] > 0) {
                // What the kernel took is the message's beginning, byte for byte.
                std::string got;
                for (int i = 0; i < 1000 && got.size() < std::size_t(taken[0]); ++i)
                    got += pair.receiveWaiting();
                EXPECT_TRUE(got == message.substr(0, std::size_t(taken[0])));
            }
        }
    }
}

// More sockets than one submission holds, full and reading ones mixed: each
// answer lands in its socket's slot, and each reader gets the message once.
// Unix pairs, so that the full ones are still full for the second path.
TEST(FanOutSenderTest, AnswersStayWithTheirSocketsAcrossBatches)
{
    std::vector<SocketPair> pairs;
    std::vector<int> descriptors;
    for (int i = 0; i < 300; ++i) {
        pairs.push_back(UnixPair());
        ASSERT_GE(pairs.back().sender, 0) << i;
        if (i % 7 == 3)
            pairs.back().fill();
        descriptors.push_back(pairs.back().sender);
    }
    const std::string frame("P\x03\x20\x73\r\0\0\0\r\n", 10);
    for (const auto path : {FanOutSender::Path::Batched, FanOutSender::Path::OneByOne}) {
        FanOutSender sender(path);
        SCOPED_TRACE(PathName(path, sender));
        std::vector<ssize_t> taken(descriptors.size(), 0);
        sender.send(frame.data(), frame.size(), descriptors, taken);
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            SCOPED_TRACE(i);
            if (i % 7 == 3) {
                EXPECT_EQ(taken[i], -EAGAIN);
            } else {
                EXPECT_EQ(taken[i], ssize_t(frame.size()));
                EXPECT_EQ(pairs[i].receiveWaiting(), frame);
            }
        }
    }
}

// Where io_uring is refused or missing, the batched sender sends one by
// one, with the answers send() gives. In a child process: the filter
// cannot be taken back.
TEST(FanOutSenderTest, WhereIoUringIsRefusedEachSocketIsSentToAlone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        int error;
    };
    const Case cases[] = {{"refused_by_a_sandbox", EPERM}, {"missing_from_the_kernel", ENOSYS}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sendsAlone = [&c] {
            const SocketPair reading = UnixPair();
            const SocketPair full = UnixPair();
            full.fill();
            if (!RefuseIoUring(c.error)) {
                std::fprintf(stderr, "no seccomp filter\n");
                std::_Exit(1);
            }
            FanOutSender sender(FanOutSender::Path::Batched);
            const std::string frame("P\x03\x20\x73\r\0\0\0\r\n", 10);
            const int descriptors[] = {reading.sender, full.sender};
            ssize_t taken[2] = {};
            sender.send(frame.data(), frame.size(), descriptors, taken);
            const bool batched = sender.batched();
            const std::string got = reading.receiveWaiting();
            std::fprintf(stderr, "batched %d, taken %zd and %zd, %s\n", int(batched), taken[0], taken[1],
                         got == frame ? "the frame came" : "no frame");
            std::_Exit(!batched && taken[0] == 10 && taken[1] == -EAGAIN && got == frame ? 0 : 1);
        };
        EXPECT_EXIT(sendsAlone(), ::testing::ExitedWithCode(0), "batched 0, taken 10 and -11, the frame came");
    }
}

// Load for the relay server, for scripts/measure-relay-load: many clients on
// loopback that read every frame, a few that never read, and one that asks
// for the label at a steady pace and times the answer. The answer is written
// on the relay's GUI thread, so its delay bounds how long that thread was
// kept from its event loop. Plain POSIX sockets, so the load costs little
// next to the program it measures. Prints figures; asserts nothing.
//
//   relay_load_clients PORT CLIENTS STUCK SECONDS
//
// Frames with item code 'A' carry a running 16-bit number; a healthy client
// that misses one counts it as lost.

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

int connectTo(int port, int receiveWindow)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveWindow > 0)
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveWindow, sizeof receiveWindow);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
            return fd;
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // not listening yet
    }
    return -1;
}

struct Client {
    int fd = -1;
    std::string pending;
    long frames = 0;  // 'A' frames
    long lost = 0;    // gaps in their numbers
    int lastNumber = -1;
    bool closed = false;
    Clock::time_point lastFrameAt{};
    double longestGapMs = 0;
};

// The relay's framing, written apart from the program's own parser.
template <typename OnLabel>
void parse(Client& c, OnLabel onLabel)
{
    size_t at = 0;
    const std::string& p = c.pending;
    while (at < p.size()) {
        const size_t left = p.size() - at;
        if (left >= 10 && p[at + 4] == '\r' && p[at + 5] == 0 && p[at + 6] == 0 && p[at + 7] == 0 && p[at + 8] == '\r'
            && p[at + 9] == '\n') {
            if (p[at] == 'A') {
                const int number = (static_cast<unsigned char>(p[at + 1]) << 8) | static_cast<unsigned char>(p[at + 2]);
                if (c.lastNumber >= 0)
                    c.lost += ((number - c.lastNumber - 1) & 0xFFFF);
                c.lastNumber = number;
                ++c.frames;
                const auto now = Clock::now();
                if (c.frames > 1)
                    c.longestGapMs = std::max(c.longestGapMs,
                                              std::chrono::duration<double, std::milli>(now - c.lastFrameAt).count());
                c.lastFrameAt = now;
            }
            at += 10;
            continue;
        }
        if (p.compare(at, 2, "[[") == 0 || (left == 1 && p[at] == '[')) {
            const size_t close = p.find("]]", at + 2);
            if (close == std::string::npos)
                break;
            onLabel();
            at = close + 2;
            continue;
        }
        if (left < 10)
            break;
        ++at;  // fits nothing
    }
    c.pending.erase(0, at);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s PORT CLIENTS STUCK SECONDS\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int count = std::atoi(argv[2]);
    const int stuckCount = std::atoi(argv[3]);
    const int seconds = std::atoi(argv[4]);

    std::vector<Client> clients(static_cast<size_t>(count));
    const int epoll = ::epoll_create1(0);
    for (size_t i = 0; i < clients.size(); ++i) {
        clients[i].fd = connectTo(port, 0);
        if (clients[i].fd < 0) {
            std::fprintf(stderr, "client %zu could not connect\n", i);
            return 1;
        }
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = i;
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, clients[i].fd, &ev);
    }
    std::vector<int> stuck;
    for (int i = 0; i < stuckCount; ++i)
        stuck.push_back(connectTo(port, 4096));  // a small window that fills at once
    const int nodelay = 1;
    ::setsockopt(clients[0].fd, IPPROTO_TCP, TCP_NODELAY, &nodelay, sizeof nodelay);
    std::printf("connected: %d reading clients, %d that never read\n", count, stuckCount);
    std::fflush(stdout);

    // Client 0 asks for the label every 100 ms, one query at a time, so
    // that each query is a chunk of its own.
    Clock::time_point askedAt{};
    bool waitingForReply = false;
    std::vector<double> replyMs;
    auto nextAsk = Clock::now();

    const auto start = Clock::now();
    std::vector<epoll_event> events(256);
    char buffer[65536];
    // After the run, read on until the relay has been quiet for a second, so
    // that frames still on their way are not counted as lost.
    auto lastData = Clock::now();
    while (msSince(start) < seconds * 1000.0
           || (msSince(lastData) < 1000 && msSince(start) < seconds * 1000.0 + 10000)) {
        const bool running = msSince(start) < seconds * 1000.0;
        if (running && !waitingForReply && Clock::now() >= nextAsk) {
            askedAt = Clock::now();
            waitingForReply = ::send(clients[0].fd, "[[Q]]", 5, MSG_NOSIGNAL) == 5;
            nextAsk = askedAt + std::chrono::milliseconds(100);
        } else if (waitingForReply && msSince(askedAt) > 5000) {
            waitingForReply = false;  // an unanswered query: counted below
            replyMs.push_back(-1);
        }
        const int n = ::epoll_wait(epoll, events.data(), int(events.size()), 10);
        for (int e = 0; e < n; ++e) {
            Client& c = clients[events[e].data.u64];
            const ssize_t got = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                c.closed = true;
                ::epoll_ctl(epoll, EPOLL_CTL_DEL, c.fd, nullptr);
                continue;
            }
            c.pending.append(buffer, static_cast<size_t>(got));
            lastData = Clock::now();
            const bool first = &c == &clients[0];
            parse(c, [&] {
                if (first && waitingForReply) {
                    replyMs.push_back(msSince(askedAt));
                    waitingForReply = false;
                }
            });
        }
    }

    long most = 0, least = -1, lost = 0, closed = 0;
    double longestGap = 0;
    for (const Client& c : clients) {
        most = std::max(most, c.frames);
        least = least < 0 ? c.frames : std::min(least, c.frames);
        closed += c.closed;
        longestGap = std::max(longestGap, c.longestGapMs);
    }
    // Every client was connected before the first frame, so each should have
    // as many as the best one; a gap in the numbers counts even when the
    // numbers wrapped.
    for (const Client& c : clients)
        lost += std::max(c.lost, most - c.frames);

    long stuckDropped = 0;
    for (int fd : stuck) {
        ssize_t got;
        while ((got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
        }
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            ++stuckDropped;
    }

    std::vector<double> answered;
    long unanswered = 0;
    for (double ms : replyMs) {
        if (ms < 0)
            ++unanswered;
        else
            answered.push_back(ms);
    }
    std::sort(answered.begin(), answered.end());
    const auto pick = [&](double q) {
        return answered.empty() ? 0.0 : answered[size_t(q * double(answered.size() - 1))];
    };

    std::printf("frames per reading client: most %ld, least %ld\n", most, least);
    std::printf("frames lost by reading clients: %ld (clients closed by the relay: %ld)\n", lost, closed);
    std::printf("clients that never read, disconnected by the relay: %ld of %d\n", stuckDropped, stuckCount);
    std::printf("label queries: %zu answered, %ld unanswered\n", answered.size(), unanswered);
    std::printf("label reply time ms: median %.1f, 99%% %.1f, longest %.1f\n", pick(0.5), pick(0.99),
                answered.empty() ? 0.0 : answered.back());
    std::printf("longest gap between two frames at a client ms: %.1f\n", longestGap);
    return 0;
}

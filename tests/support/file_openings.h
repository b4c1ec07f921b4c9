#pragma once

#include <QFile>
#include <QString>
#include <sys/inotify.h>
#include <unistd.h>

namespace co2::test {

// Counts the times a file is opened, by anyone, from the kernel's own
// reports: no seam in the program to count with.
class FileOpenings {
public:
    explicit FileOpenings(const QString& path)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          m_watch(m_fd < 0 ? -1 : ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_CLOSE))
    {}
    ~FileOpenings()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileOpenings(const FileOpenings&) = delete;
    FileOpenings& operator=(const FileOpenings&) = delete;

    bool watching() const { return m_watch >= 0; }

    // The openings since the last call. The kernel queues each report as
    // the file is opened, so what the session did before is all there; it
    // would fold two openings in a row into one report, but not with the
    // closing between them.
    int take()
    {
        int openings = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got <= 0)
                return openings;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN)
                    ++openings;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_fd;
    int m_watch;
};

}  // namespace co2::test

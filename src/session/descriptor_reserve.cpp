/*
 * Raises the soft descriptor limit and holds one spare descriptor on /dev/null until release.
 */
#include "session/descriptor_reserve.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace co2 {

void RaiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);  // the old limit stays if refused
}

DescriptorReserve::DescriptorReserve() : m_fd(::open("/dev/null", O_RDONLY | O_CLOEXEC))
{}

DescriptorReserve::~DescriptorReserve()
{
    release();
}

void DescriptorReserve::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Makes the destructor's release after an explicit one do nothing; the number may by then
    // belong to another file.
    m_fd = -1;
}

}  // namespace co2

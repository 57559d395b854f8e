#include "files/Descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>

namespace {

// The descriptors open, from /proc/self/fd (whose own descriptor is not
// counted), or by asking each one below limit where /proc is not there.
std::size_t OpenDescriptors(rlim_t limit)
{
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        std::size_t open = 0;
        while (const dirent* entry = ::readdir(fds))
            if (entry->d_name[0] != '.') ++open;
        ::closedir(fds);
        return open > 0 ? open - 1 : 0;
    }
    std::size_t open = 0;
    const int last = static_cast<int>(std::min<rlim_t>(limit, 1 << 16));
    for (int fd = 0; fd < last; ++fd)
        if (::fcntl(fd, F_GETFD) != -1) ++open;
    return open;
}

} // namespace

std::size_t FreeDescriptors()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::size_t{1} << 20;
    const std::size_t open = OpenDescriptors(limit.rlim_cur);
    return limit.rlim_cur > open ? static_cast<std::size_t>(limit.rlim_cur - open) : 0;
}

void RaiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    // Refused (a hard limit above what the kernel takes): the soft one stays.
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

#include "beneath.hpp"

#include "paths.hpp"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;

std::string path_of(int fd)
{
    char buffer[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer);
    return n > 0 && static_cast<std::size_t>(n) < sizeof buffer
               ? std::string(buffer, static_cast<std::size_t>(n))
               : "";
}

int open_within(int folder, const fs::path& relative, int flags, std::uint64_t resolve)
{
    open_how how = {};
    how.flags = static_cast<std::uint64_t>(flags) | O_CLOEXEC;
    how.resolve = resolve | RESOLVE_NO_MAGICLINKS;
    const std::string path = relative.empty() ? "." : relative.string();
    const int fd = static_cast<int>(syscall(SYS_openat2, folder, path.c_str(), &how, sizeof how));
    if (fd >= 0 || errno != ENOSYS)
        return fd;
    // A kernel older than openat2: no link is followed at the last step, and where links are
    // followed, what was opened must lie within the folder.
    if ((resolve & RESOLVE_NO_SYMLINKS) != 0)
        return openat(folder, path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW);
    const int opened = openat(folder, path.c_str(), flags | O_CLOEXEC);
    if (opened >= 0 && !lies_within(path_of(opened), path_of(folder)))
    {
        close(opened);
        errno = EXDEV;
        return -1;
    }
    return opened;
}

std::string link_target(int folder, const std::string& name)
{
    char buffer[4096];
    const ssize_t n = readlinkat(folder, name.c_str(), buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
}

Listing list_beneath(int folder, const std::string& name)
{
    const int in = open_within(folder, name, O_RDONLY | O_DIRECTORY | O_NONBLOCK,
                               RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS);
    Listing entries(in < 0 ? nullptr : fdopendir(in), closedir);
    if (in >= 0 && !entries)
    {
        const int error = errno;
        close(in);
        errno = error;
    }
    return entries;
}

int open_beneath(int folder, const fs::path& relative)
{
    return open_within(folder, relative, O_RDONLY | O_NOCTTY | O_NONBLOCK,
                       RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS);
}

int copy_within_budget(int from, int to, std::uint64_t& budget)
{
    char buffer[65536];
    for (;;)
    {
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0 ? 0 : errno;
        if (static_cast<std::uint64_t>(n) > budget)
            return EFBIG;
        budget -= static_cast<std::uint64_t>(n);
        for (ssize_t done = 0; done < n;)
        {
            const ssize_t w = write(to, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return w == 0 ? EIO : errno;
            done += w;
        }
    }
}

#include "box_reset.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <initializer_list>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{

const char* const kWritable[] = {"/tmp", "/run", "/dev/shm"};

bool is_dot(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// The folder `name` of `at`, opened to read its entries and never through a link; null where it
// cannot be.
DIR* folder_at(int at, const char* name)
{
    const int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* folder = fd >= 0 ? fdopendir(fd) : nullptr;
    if (folder == nullptr && fd >= 0)
        close(fd);
    return folder;
}

// The inode flags of the folder `path` (FS_IOC_GETFLAGS: +A, +d and the like), where its file
// system has them; false where it has none.
bool flags_of(const char* path, int& flags)
{
    flags = 0;
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool has = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    close(fd);
    return has;
}

// The folder `path`'s inode flags back as they were noted: the owner may clear every flag a run
// of the box could set.
bool flags_back(const Entry& kept)
{
    int flags = 0;
    if (!kept.flagged || (flags_of(kept.path, flags) && flags == kept.flags))
        return true;
    const int fd = open(kept.path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    int wanted = kept.flags;
    const bool set = ioctl(fd, FS_IOC_SETFLAGS, &wanted) == 0;
    close(fd);
    return set && flags_of(kept.path, flags) && flags == kept.flags;
}

// Records `path` and, where it is a folder of the same file system as its parent, what it holds.
// Only folders can be put back: a file of the box's own makes it one that is not kept.
bool record(Snapshot& snapshot, const char* path, dev_t parent)
{
    struct stat st = {};
    if (lstat(path, &st) != 0 || snapshot.count == 64 || std::strlen(path) >= sizeof(Entry::path))
        return false;
    const bool foreign = parent != 0 && st.st_dev != parent;
    Entry& entry = snapshot.entries[snapshot.count++];
    entry = {{},      st.st_dev, st.st_ino, st.st_mode & 07777, {st.st_atim, st.st_mtim},
             foreign, false,     0};
    std::strcpy(entry.path, path);
    if (foreign)
        return true;
    if (!S_ISDIR(st.st_mode))
        return false;
    entry.flagged = flags_of(path, entry.flags);
    DIR* folder = folder_at(AT_FDCWD, path);
    if (folder == nullptr)
        return false;
    bool recorded = true;
    while (const dirent* d = readdir(folder))
    {
        if (is_dot(d->d_name))
            continue;
        char inner[sizeof(Entry::path)];
        if (std::snprintf(inner, sizeof inner, "%s/%s", path, d->d_name) >=
            static_cast<int>(sizeof inner))
            recorded = false;
        else
            recorded = record(snapshot, inner, st.st_dev) && recorded;
    }
    closedir(folder);
    return recorded;
}

const Entry* find(const Snapshot& snapshot, const char* path)
{
    for (int i = 0; i < snapshot.count; i++)
        if (std::strcmp(snapshot.entries[i].path, path) == 0)
            return &snapshot.entries[i];
    return nullptr;
}

// Removes the entry `name` of the folder `at`, whatever it holds and whatever its modes; a
// tree deeper than a run could mean to make is left, and the box is not kept.
bool remove_entry(int at, const char* name, int depth)
{
    if (unlinkat(at, name, 0) == 0)
        return true;
    if (errno != EISDIR || depth > 64)
        return false;
    fchmodat(at, name, 0700, 0);
    DIR* folder = folder_at(at, name);
    if (folder == nullptr)
        return false;
    bool removed = true;
    while (const dirent* d = readdir(folder))
        if (!is_dot(d->d_name))
            removed = remove_entry(dirfd(folder), d->d_name, depth + 1) && removed;
    closedir(folder);
    return removed && unlinkat(at, name, AT_REMOVEDIR) == 0;
}

// No extended attribute is left on a kept entry: a box makes none.
bool strip_attributes(const char* path)
{
    char names[4096];
    const ssize_t size = llistxattr(path, names, sizeof names);
    if (size < 0)
        return errno == ENOTSUP;
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1)
        if (lremovexattr(path, names + at) != 0)
            return false;
    return true;
}

// Puts the folder `path`, kept from when the box was made, back as it was then: whatever is new
// in it is removed, and what was there gets back its inode flags, modes and times.
bool put_back(const Snapshot& snapshot, const Entry& kept)
{
    DIR* folder = folder_at(AT_FDCWD, kept.path);
    if (folder == nullptr)
        return false;
    const int at = dirfd(folder);
    bool back = true;
    while (const dirent* d = readdir(folder))
    {
        if (is_dot(d->d_name))
            continue;
        char inner[sizeof(Entry::path)];
        const bool fits = std::snprintf(inner, sizeof inner, "%s/%s", kept.path, d->d_name) <
                          static_cast<int>(sizeof inner);
        struct stat st = {};
        const Entry* was = fits ? find(snapshot, inner) : nullptr;
        if (was == nullptr || fstatat(at, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            st.st_ino != was->ino || st.st_dev != was->dev)
            back = remove_entry(at, d->d_name, 0) && back;
    }
    closedir(folder);
    return back;
}

// The box's writable folders as they were when it was made: true when they are.
bool restore(const Snapshot& snapshot)
{
    for (int i = 0; i < snapshot.count; i++)
    {
        const Entry& kept = snapshot.entries[i];
        struct stat st = {};
        if (lstat(kept.path, &st) != 0 || st.st_ino != kept.ino || st.st_dev != kept.dev)
            return false;
        if (kept.foreign)
            continue;
        // Its modes first, so that what a run has locked can be opened, its flags set back and
        // what it holds emptied.
        if (chmod(kept.path, kept.mode) != 0 || !flags_back(kept) || !put_back(snapshot, kept) ||
            !strip_attributes(kept.path) ||
            utimensat(AT_FDCWD, kept.path, kept.times, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
    }
    return true;
}

Handed handed_now()
{
    Handed handed;
    std::memset(&handed, 0, sizeof handed);
    for (int which = 0; which < RLIM_NLIMITS; which++)
        getrlimit(static_cast<__rlimit_resource>(which), &handed.limits[which]);
    syscall(SYS_sched_getattr, 0, &handed.scheduling, sizeof handed.scheduling, 0U);
    sched_getaffinity(0, sizeof handed.processors, &handed.processors);
    handed.disks = syscall(SYS_ioprio_get, 1 /* a process */, 0);
    return handed;
}

bool same(const Handed& a, const Handed& b)
{
    return std::memcmp(a.limits, b.limits, sizeof a.limits) == 0 &&
           std::memcmp(&a.scheduling, &b.scheduling, sizeof a.scheduling) == 0 &&
           CPU_EQUAL(&a.processors, &b.processors) && a.disks == b.disks;
}

// What a file of /proc says, its first bytes: empty where it cannot be read.
std::size_t read_whole(const char* path, char (&text)[4096])
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::size_t size = 0;
    for (ssize_t n;
         size < sizeof text - 1 && (n = read(fd, text + size, sizeof text - 1 - size)) > 0;)
        size += static_cast<std::size_t>(n);
    close(fd);
    text[size] = '\0';
    return size;
}

// Whether the box's network holds no socket, once no process is left to hold one: a connection
// whose ends are closed waits out its time there, as sockets that only travel in each other's
// messages wait to be collected, and a program that follows would find their addresses taken
// and see them listed. The network's own counts say so (every "inuse" and "tw" of it 0) without
// a walk through the machine's tables of every connection, which takes milliseconds; unix
// sockets are listed by network.
bool network_is_quiet()
{
    char text[4096];
    for (const char* counts : {"/proc/net/sockstat", "/proc/net/sockstat6"})
    {
        if (read_whole(counts, text) == 0)
            return false;
        for (const char* word = text; (word = std::strpbrk(word, "it")) != nullptr; word++)
            if ((std::strncmp(word, "inuse ", 6) == 0 && std::strncmp(word + 6, "0", 1) != 0) ||
                (std::strncmp(word, "tw ", 3) == 0 && std::strncmp(word + 3, "0", 1) != 0))
                return false;
    }
    // The table's heading alone.
    const std::size_t size = read_whole("/proc/net/unix", text);
    const char* end = std::strchr(text, '\n');
    return size > 0 && end != nullptr && end[1] == '\0';
}

} // namespace

bool note_box(MadeBox& made)
{
    bool recorded = true;
    for (const char* path : kWritable)
        recorded = record(made.folders, path, 0) && recorded;
    made.handed = handed_now();
    return recorded;
}

bool put_back(const MadeBox& made)
{
    return restore(made.folders) && same(made.handed, handed_now()) && network_is_quiet();
}

#include "user_ids.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <random>
#include <set>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

constexpr uid_t kFirst = 61000;
constexpr uid_t kLast = 64999;

// A folder of root's that no other user can change, for the locks: the first that is or can be
// made so; empty where none can.
std::string lock_folder()
{
    for (const char* folder : {"/run/check-exercises", "/tmp/.check-exercises-ids"})
    {
        mkdir(folder, 0700);
        struct stat st = {};
        if (lstat(folder, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 &&
            (st.st_mode & (S_IWGRP | S_IWOTH)) == 0)
            return folder;
    }
    return "";
}

// The user ids that some process of the machine runs as, really, effectively or saved.
std::set<uid_t> ids_in_use()
{
    std::set<uid_t> ids;
    DIR* proc = opendir("/proc");
    while (const dirent* entry = proc != nullptr ? readdir(proc) : nullptr)
    {
        const std::string status = "/proc/" + std::string(entry->d_name) + "/status";
        const int fd = open(status.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer - 1);
        close(fd);
        if (n <= 0)
            continue;
        buffer[n] = '\0';
        const char* line = std::strstr(buffer, "\nUid:");
        unsigned long real = 0, effective = 0, saved = 0;
        if (line != nullptr &&
            std::sscanf(line, "\nUid: %lu %lu %lu", &real, &effective, &saved) == 3)
            ids.insert({static_cast<uid_t>(real), static_cast<uid_t>(effective),
                        static_cast<uid_t>(saved)});
    }
    if (proc != nullptr)
        closedir(proc);
    return ids;
}

} // namespace

std::unique_ptr<UserIds> UserIds::reserve(std::size_t count, std::string& problem)
{
    const std::string folder = lock_folder();
    if (folder.empty())
    {
        problem = "no folder of root's alone for the locks of the box's user ids (/run or /tmp)";
        return nullptr;
    }
    std::unique_ptr<UserIds> reserved(new UserIds);
    const std::set<uid_t> in_use = ids_in_use();
    // In an order of chance, so that no grading can tell which id a submission of the next one
    // will run as: a file left behind by a grading without a box, as one id, is no foothold in
    // a given classmate's runs later.
    std::vector<uid_t> order;
    for (uid_t id = kFirst; id <= kLast; id++)
        order.push_back(id);
    std::shuffle(order.begin(), order.end(), std::mt19937(std::random_device()()));
    for (const uid_t id : order)
    {
        if (reserved->ids_.size() == count)
            break;
        if (in_use.contains(id) || getpwuid(id) != nullptr || getgrgid(id) != nullptr)
            continue;
        const std::string path = folder + "/" + std::to_string(id);
        Descriptor lock(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        struct stat st = {};
        if (!lock.valid() || fstat(lock.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != 0 || flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        reserved->ids_.push_back(id);
        reserved->locks_.push_back(std::move(lock));
    }
    if (reserved->ids_.size() < count)
    {
        problem = "only " + std::to_string(reserved->ids_.size()) + " of the " +
                  std::to_string(count) + " user ids needed for the box's runs are free between " +
                  std::to_string(kFirst) + " and " + std::to_string(kLast) +
                  " (no account has them, no process runs as them, no other checker holds them)";
        return nullptr;
    }
    return reserved;
}

UserIds::~UserIds()
{
    for (const uid_t id : ids_)
        end_processes_of(id);
}

std::size_t UserIds::size() const
{
    return ids_.size();
}

uid_t UserIds::at(std::size_t i) const
{
    return ids_.at(i);
}

void end_processes_of(uid_t uid)
{
    const pid_t child = fork();
    if (child == 0)
    {
        // Raw calls: the child has one thread. A signal to every process reaches those that
        // this user may signal: its own, boxes included, and no other.
        if (syscall(SYS_setgroups, 0, nullptr) == 0 && syscall(SYS_setresgid, uid, uid, uid) == 0 &&
            syscall(SYS_setresuid, uid, uid, uid) == 0)
            kill(-1, SIGKILL);
        _exit(0);
    }
    if (child > 0)
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR)
        {
        }
}

#include "process.hpp"

#include "descriptor.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/close_range.h>
#include <mutex>
#include <set>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

// Every child that is not yet reaped, so that a stop signal can end them all. Children are
// started with the lock held, so none starts unseen while the checker stops.
std::mutex children_mutex;
// The pids that a Child owns, each inserted at its fork and erased once its owner has reaped it,
// both with children_mutex held; a number the kernel gives again before its first owner's erase
// is held twice.
std::multiset<pid_t> children;
bool stopping = false;
std::vector<std::string> removed_on_stop;          // the scratch folder, the cgroups' folders
std::vector<std::function<void()>> undone_on_stop; // what the cgroups changed, set back

// The strings as exec takes them, ending in a null pointer.
std::vector<char*> c_strings(std::vector<std::string>& strings)
{
    std::vector<char*> all;
    for (std::string& s : strings)
        all.push_back(s.data());
    all.push_back(nullptr);
    return all;
}

void write_all(int fd, const char* text)
{
    (void)!write(fd, text, std::strlen(text));
}

// Between fork and exec: only async-signal-safe calls, since other threads may hold locks.
[[noreturn]] void start_child(const Command& command, char* const* argv, char* const* env)
{
    // Joined first: the descriptors of the cgroup's files may be numbers that the child's own
    // descriptors take below.
    for (const int procs : command.cgroup_procs)
        if (write(procs, "0", 1) != 1)
        {
            write_all(STDERR_FILENO, "cannot join the run's cgroup\n");
            _exit(127);
        }
    // The descriptors are first lifted out of the way, so that no target overwrites a source.
    int lifted[kMostFds];
    const std::size_t count = std::min<std::size_t>(command.fds.size(), kMostFds);
    for (std::size_t i = 0; i < count; i++)
        lifted[i] = fcntl(command.fds[i].first, F_DUPFD_CLOEXEC, 100);
    syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    setsid();
    for (std::size_t i = 0; i < count; i++)
        dup2(lifted[i], command.fds[i].second);
    if (command.terminal)
        ioctl(STDIN_FILENO, TIOCSCTTY, 0);
    // Nothing the checker starts leaves a core behind, bwrap and the compiler included.
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // A run without a box gains no privilege by exec: a setuid file another run left is none.
    if (command.limits != nullptr)
    {
        apply_limits(*command.limits, command.enforcement);
        prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::signal(SIGPIPE, SIG_DFL);
    // Raw calls: the child has one thread, and the library's versions would try to reach all.
    if (command.gid != static_cast<gid_t>(-1) &&
        (syscall(SYS_setgroups, 0, nullptr) != 0 ||
         syscall(SYS_setresgid, command.gid, command.gid, command.gid) != 0 ||
         syscall(SYS_setresuid, command.uid, command.uid, command.uid) != 0))
    {
        write_all(STDERR_FILENO, "cannot take the box's user id\n");
        _exit(127);
    }
    if (command.workdir.empty() || chdir(command.workdir.c_str()) == 0)
        execve(argv[0], argv, env);
    write_all(STDERR_FILENO, "cannot start the program\n");
    _exit(127);
}

// The children of this process that no Child owns: processes of a run reparented to the checker,
// a child subreaper, once their parent ended. With children_mutex held, so that a Child's fork
// and its entry are one step.
std::vector<pid_t> orphans()
{
    std::vector<pid_t> found;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return found;
    // A child is listed under the thread that is its parent.
    while (const dirent* task = readdir(tasks))
    {
        if (task->d_name[0] == '.')
            continue;
        std::ifstream listed(std::string("/proc/self/task/") + task->d_name + "/children");
        for (long pid = 0; listed >> pid;)
            if (pid > 0 && !children.contains(static_cast<pid_t>(pid)))
                found.push_back(static_cast<pid_t>(pid));
    }
    closedir(tasks);
    return found;
}

// Reaps the orphans that have ended, and with `end_them` kills the others first; how many are
// left. A Child's own is never waited for here: it reaps its child itself. With children_mutex
// held.
std::size_t reap_orphans_held(bool end_them)
{
    std::size_t left = 0;
    for (const pid_t pid : orphans())
    {
        if (end_them)
            kill(pid, SIGKILL);
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG) != 0 ||
            info.si_pid != pid)
            left++;
    }
    return left;
}

bool gone(pid_t pid)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
           info.si_pid == pid;
}

// On a stop signal the lock is kept to the end, so that no child starts and none is reaped
// unseen; the folders go once every child is gone, and the process ends before any other
// thread can report on the runs that were stopped.
void wait_for_signal(sigset_t signals)
{
    int signal = 0;
    while (sigwait(&signals, &signal) != 0)
    {
    }
    std::lock_guard lock(children_mutex);
    stopping = true;
    for (const pid_t pid : children)
    {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
    }
    for (int i = 0; i < 200; i++)
    {
        bool all = reap_orphans_held(true) == 0;
        for (const pid_t pid : children)
            all = all && gone(pid);
        if (all)
            break;
        usleep(10000);
    }
    // A box's processes end a moment after its first one; a cgroup's folder goes once they have.
    for (int i = 0; i < 100; i++)
    {
        bool all = true;
        for (auto it = removed_on_stop.rbegin(); it != removed_on_stop.rend(); ++it)
        {
            remove_tree(*it);
            all = all && access(it->c_str(), F_OK) != 0;
        }
        if (all)
            break;
        usleep(10000);
    }
    for (const std::function<void()>& undo : undone_on_stop)
        try
        {
            undo();
        }
        catch (...)
        {
            // The checker ends all the same; what is left the next checker finds.
        }
    _exit(128 + signal);
}

} // namespace

ExitStatus ExitStatus::exited(int code)
{
    return {code, 0};
}

ExitStatus ExitStatus::killed(int signal)
{
    return {-1, signal};
}

ExitStatus ExitStatus::of_wait(int wait_status)
{
    if (WIFEXITED(wait_status))
        return exited(WEXITSTATUS(wait_status));
    if (WIFSIGNALED(wait_status))
        return killed(WTERMSIG(wait_status));
    return {};
}

bool ExitStatus::known() const
{
    return code >= 0 || signal > 0;
}

bool ExitStatus::success() const
{
    return code == 0 && signal == 0;
}

Child::Child(const Command& command)
{
    std::vector<std::string> argv_strings = command.argv;
    std::vector<std::string> env_strings = command.env;
    std::vector<char*> argv = c_strings(argv_strings);
    std::vector<char*> env = c_strings(env_strings);
    if (command.fds.size() > kMostFds)
    {
        failure_ = "too many descriptors for a child";
        return;
    }
    std::lock_guard lock(children_mutex);
    if (stopping)
    {
        failure_ = "the checker is stopping";
        return;
    }
    pid_ = fork();
    if (pid_ == 0)
        start_child(command, argv.data(), env.data());
    if (pid_ < 0)
        failure_ = std::string("cannot fork: ") + std::strerror(errno);
    else
        children.insert(pid_);
}

Child::~Child()
{
    if (pid_ > 0 && !reaped_)
        reap();
    for (const std::string& path : owned_)
        remove_tree(path);
}

const std::string& Child::failure() const
{
    return failure_;
}

pid_t Child::pid() const
{
    return pid_;
}

bool Child::ended() const
{
    if (pid_ <= 0 || reaped_)
        return true;
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
}

bool Child::wait_until(std::chrono::steady_clock::time_point deadline) const
{
    while (!ended())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        usleep(1000);
    }
    return true;
}

ExitStatus Child::reap()
{
    if (pid_ <= 0 || reaped_)
        return status_;
    // The group outlives its leader only while the leader is not reaped, so no other group can
    // have taken its number yet.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL); // should it not have made its group yet
    int status = 0;
    rusage usage{};
    while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR)
    {
    }
    {
        std::lock_guard lock(children_mutex);
        children.erase(children.find(pid_));
        // What the run's own processes left to the checker has ended by now, most often.
        reap_orphans_held(false);
    }
    reaped_ = true;
    status_ = ExitStatus::of_wait(status);
    cpu_ = std::chrono::milliseconds((usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
                                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000);
    return status_;
}

std::chrono::milliseconds Child::cpu_time() const
{
    return cpu_;
}

void Child::own(std::string path)
{
    owned_.push_back(std::move(path));
}

namespace
{

// A folder opened beneath `at` through no link, for reading and removing what is in it, and
// made its owner's to change. One that even its owner may not enter has its mode changed
// first, through a descriptor of the folder itself, never through a name that could have
// become a link meanwhile.
int open_folder(int at, const char* name)
{
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(at, name, kFlags);
    if (fd < 0 && errno == EACCES)
    {
        const int path = openat(at, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat st = {};
        if (path < 0)
            return -1;
        if (fstat(path, &st) == 0 && S_ISDIR(st.st_mode))
        {
            const std::string self = "/proc/self/fd/" + std::to_string(path);
            if (chmod(self.c_str(), S_IRWXU) == 0)
                fd = openat(path, ".", kFlags);
        }
        close(path);
    }
    if (fd >= 0)
        fchmod(fd, S_IRWXU);
    return fd;
}

} // namespace

namespace
{

// The removal of one folder's tree, depth first, every folder reached from the one above it by
// a descriptor held open, so that nothing is ever reached by climbing: a folder moved elsewhere
// while it is emptied takes nobody else's files with it. No more than kHeld descriptors are
// held; a folder deeper than that is moved up to the top and emptied from there. A folder that
// cannot be removed is left, and not entered again.
class TreeRemoval
{
  public:
    // `parent` stays open, and the caller's, while the removal lasts.
    explicit TreeRemoval(int parent) : parent_(parent)
    {
    }
    TreeRemoval(const TreeRemoval&) = delete;
    TreeRemoval& operator=(const TreeRemoval&) = delete;
    ~TreeRemoval()
    {
        for (const Level& level : levels_)
        {
            closedir(level.listing);
            close(level.fd);
        }
    }

    void remove(const std::string& name)
    {
        if (!enter(parent_, name))
            return;
        // A bound on the entries looked at, should something keep adding them.
        constexpr std::size_t kSteps = std::size_t{1} << 24;
        for (std::size_t step = 0; !levels_.empty() && step < kSteps; step++)
        {
            errno = 0;
            const dirent* entry = readdir(levels_.back().listing);
            if (entry == nullptr)
                leave();
            else
                take(entry->d_name);
        }
    }

  private:
    static constexpr std::size_t kHeld = 64;
    struct Level
    {
        DIR* listing;
        int fd;
        std::string name; // in the folder above
    };

    bool enter(int at, const std::string& folder)
    {
        const int fd = open_folder(at, folder.c_str());
        if (fd < 0)
            return false;
        const int listing_fd = dup(fd);
        DIR* listing = listing_fd >= 0 ? fdopendir(listing_fd) : nullptr;
        if (listing == nullptr)
        {
            if (listing_fd >= 0)
                close(listing_fd);
            close(fd);
            return false;
        }
        levels_.push_back({listing, fd, folder});
        return true;
    }

    // The folder listed to its end is removed from the one above, unless folders were moved
    // into the top since its listing began: then the top is listed again.
    void leave()
    {
        Level& here = levels_.back();
        if (levels_.size() == 1 && moved_ != listed_)
        {
            listed_ = moved_;
            rewinddir(here.listing);
            return;
        }
        const Level done = here;
        levels_.pop_back();
        const int above = levels_.empty() ? parent_ : levels_.back().fd;
        struct stat st = {};
        if (unlinkat(above, done.name.c_str(), AT_REMOVEDIR) != 0 && fstat(done.fd, &st) == 0)
            given_up_.insert({st.st_dev, st.st_ino});
        closedir(done.listing);
        close(done.fd);
    }

    // An entry of the folder listed: a file is removed, an empty folder too, and any other
    // folder entered, or moved up where it lies too deep.
    void take(const std::string& entry_name)
    {
        const Level& here = levels_.back();
        if (entry_name == "." || entry_name == "..")
            return;
        struct stat st = {};
        if (fstatat(here.fd, entry_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        if (!S_ISDIR(st.st_mode))
        {
            unlinkat(here.fd, entry_name.c_str(), 0);
            return;
        }
        if (unlinkat(here.fd, entry_name.c_str(), AT_REMOVEDIR) == 0 ||
            given_up_.contains({st.st_dev, st.st_ino}))
            return;
        const bool kept_track =
            levels_.size() < kHeld ? enter(here.fd, entry_name) : move_up(here.fd, entry_name);
        if (!kept_track)
            given_up_.insert({st.st_dev, st.st_ino});
    }

    bool move_up(int at, const std::string& entry_name)
    {
        // Moving a folder changes its "..": it must be writable itself.
        const int deep = open_folder(at, entry_name.c_str());
        if (deep >= 0)
            close(deep);
        const int top = levels_.front().fd;
        for (int attempt = 0; attempt < 100; attempt++)
        {
            const std::string up =
                ".deep-" + std::to_string(moved_ + static_cast<std::size_t>(attempt));
            if (renameat2(at, entry_name.c_str(), top, up.c_str(), RENAME_NOREPLACE) == 0)
            {
                moved_++;
                return true;
            }
            if (errno != EEXIST)
                break;
        }
        return false;
    }

    int parent_;
    std::vector<Level> levels_;
    std::set<std::pair<dev_t, ino_t>> given_up_;
    std::size_t moved_ = 0;  // folders moved up to the top, all told
    std::size_t listed_ = 0; // the count of moved folders when the top's listing began
};

} // namespace

void remove_tree(const std::string& given)
{
    std::string path = given;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty())
        return;
    const std::string parent_path = path.find('/') == std::string::npos
                                        ? "."
                                        : path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
    const std::string name = path.substr(path.rfind('/') + 1);
    const Descriptor parent(open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid() || name.empty() || name == "." || name == "..")
        return;
    struct stat top_stat = {};
    if (fstatat(parent.get(), name.c_str(), &top_stat, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(top_stat.st_mode))
    {
        unlinkat(parent.get(), name.c_str(), 0);
        return;
    }
    TreeRemoval(parent.get()).remove(name);
}

void stop_cleanly_on_signals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread(wait_for_signal, signals).detach();
}

void remove_on_stop(const std::string& path)
{
    std::lock_guard lock(children_mutex);
    removed_on_stop.push_back(path);
}

void undo_on_stop(std::function<void()> undo)
{
    std::lock_guard lock(children_mutex);
    undone_on_stop.push_back(std::move(undo));
}

void reap_orphans_from_now()
{
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
}

void end_orphans()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (true)
    {
        {
            std::lock_guard lock(children_mutex);
            if (reap_orphans_held(true) == 0)
                return;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return;
        usleep(1000);
    }
}

void wait_if_stopping()
{
    bool now = false;
    {
        std::lock_guard lock(children_mutex);
        now = stopping;
    }
    while (now)
        pause();
}

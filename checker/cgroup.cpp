#include "cgroup.hpp"

#include "cgroup_place.hpp"
#include "files.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

std::atomic<unsigned> run_count{0};

bool write_text(const std::string& path, const std::string& text)
{
    const Descriptor fd(open(path.c_str(), O_WRONLY | O_CLOEXEC));
    return fd.valid() &&
           write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// The value after `key` in a file of "key value" lines; -1 where there is none.
long long counter(const std::string& text, const std::string& key)
{
    std::stringstream lines(text);
    std::string name;
    long long value = 0;
    while (lines >> name >> value)
        if (name == key)
            return value;
    return -1;
}

// The folder of the checker's own cgroup under a version 1 controller, under the mount that
// shows it; "" where no mount does.
std::string own_folder_version1(const std::string& controller)
{
    const std::optional<CgroupPlace> place = own_cgroup_place(controller);
    return place ? place->folder : "";
}

std::string folder_name()
{
    return "check-exercises-" + std::to_string(getpid());
}

std::vector<pid_t> processes_in(const std::string& folder);

// Kills every process in the cgroup at `folder`, until none is left.
void empty_cgroup(const std::string& folder)
{
    for (int round = 0; round < 100; round++)
    {
        const std::vector<pid_t> pids = processes_in(folder);
        if (pids.empty())
            break;
        for (const pid_t pid : pids)
            kill(pid, SIGKILL);
        usleep(1000);
    }
}

// Removes the cgroup at `folder` once the processes killed there have left it, which takes
// them a moment.
void remove_once_left(const std::string& folder)
{
    for (int i = 0; i < 200 && rmdir(folder.c_str()) != 0 && errno == EBUSY; i++)
        usleep(5000);
}

// What the name of a folder in a cgroup says of the checker that made it, where it is one of a
// checker's: its pid, and whether it is that checker's leaf (version 2), with the controllers
// that the checker enabled; else its runs' folder.
struct CheckerFolder
{
    pid_t pid = 0;
    bool leaf = false;
    std::vector<std::string> enabled;
};

std::optional<CheckerFolder> checker_folder(const std::string& name)
{
    const std::string prefix = "check-exercises-";
    if (!name.starts_with(prefix))
        return std::nullopt;
    const std::string rest = name.substr(prefix.size());
    const std::size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
    // A pid has 7 digits at most (the kernel's largest pid_max is 2^22).
    if (digits == 0 || digits > 7)
        return std::nullopt;
    CheckerFolder folder;
    folder.pid = static_cast<pid_t>(std::stol(rest.substr(0, digits)));
    if (folder.pid <= 0)
        return std::nullopt;
    if (digits == rest.size())
        return folder;
    const std::string mark = "-checker";
    if (rest.compare(digits, mark.size(), mark) != 0)
        return std::nullopt;
    folder.leaf = true;
    std::string tail = rest.substr(digits + mark.size());
    while (!tail.empty())
    {
        const std::size_t next = tail.find('-', 1);
        const std::string controller = tail.substr(1, next == std::string::npos ? next : next - 1);
        if (tail[0] != '-' ||
            (controller != "memory" && controller != "pids" && controller != "cpu"))
            return std::nullopt;
        folder.enabled.push_back(controller);
        tail = next == std::string::npos ? "" : tail.substr(next);
    }
    return folder;
}

// True while `pid` is a process's, whoever's it is.
bool alive(pid_t pid)
{
    return kill(pid, 0) == 0 || errno != ESRCH;
}

// Removes a checker's runs' folder, the runs' cgroups in it first, whatever of the runs still
// runs there killed. A run's cgroup may be made while it is removed: it is tried a few times.
void remove_runs(const std::string& folder)
{
    for (int round = 0; round < 5; round++)
    {
        std::error_code error;
        std::vector<std::string> runs;
        for (fs::directory_iterator run(folder, error), end; !error && run != end;
             run.increment(error))
            if (run->is_directory(error) && !run->is_symlink(error))
                runs.push_back(run->path().string());
        for (const std::string& run : runs)
        {
            // Version 2 kills every process of a cgroup at once, those forking too.
            write_text(run + "/cgroup.kill", "1");
            empty_cgroup(run);
            remove_once_left(run);
        }
        empty_cgroup(folder);
        if (rmdir(folder.c_str()) == 0 || errno == ENOENT)
            return;
    }
}

// Removes the runs' folders that checkers that are gone (their pid is no process's) left in
// `parent`, and whatever of the runs still runs there. A version 2 leaf is settle's.
void remove_abandoned(const std::string& parent)
{
    std::error_code error;
    for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error))
    {
        const auto folder = checker_folder(it->path().filename().string());
        if (!folder || folder->leaf || !it->is_directory(error) || it->is_symlink(error) ||
            folder->pid == getpid() || alive(folder->pid))
            continue;
        remove_runs(it->path().string());
    }
}

// Version 1, as root: a folder of ours under the memory and pids controllers, and under the cpu
// controller where there is one.
bool make_version1(Cgroups& cgroups)
{
    for (const std::string controller : {"memory", "pids", "cpu"})
    {
        const std::string own = own_folder_version1(controller);
        std::error_code error;
        if (own.empty() || !fs::exists(own + "/cgroup.procs", error))
        {
            if (controller == "cpu")
                break;
            return false;
        }
        const std::string folder = own + "/" + folder_name();
        // What checkers stopped without a word left goes first, one of the same number too.
        remove_abandoned(own);
        remove_tree(folder);
        if (mkdir(folder.c_str(), 0755) != 0)
        {
            if (controller == "cpu")
                break;
            return false;
        }
        cgroups.parents.push_back(folder);
        remove_on_stop(folder);
        cgroups.cpu = controller == "cpu";
    }
    cgroups.tcp_apart =
        access((cgroups.parents[0] + "/memory.kmem.tcp.limit_in_bytes").c_str(), F_OK) == 0;
    cgroups.version = 1;
    return true;
}

// The words of a cgroup file of names, such as cgroup.controllers.
std::set<std::string> words_in(const std::string& file)
{
    std::stringstream text(file_text(file));
    std::set<std::string> words;
    for (std::string word; text >> word;)
        words.insert(word);
    return words;
}

// Moves every process of the cgroup `from` into `to`, until none is left there (a process may
// start there while they are moved); false where one cannot be moved.
bool move_all(const std::string& from, const std::string& to)
{
    for (int round = 0; round < 20; round++)
    {
        const std::vector<pid_t> pids = processes_in(from);
        if (pids.empty())
            return true;
        for (const pid_t pid : pids)
            if (!write_text(to + "/cgroup.procs", std::to_string(pid)) && errno != ESRCH)
                return false;
    }
    return processes_in(from).empty();
}

// What an ordinary user whose cgroup is not delegated can do: a user's manager of systemd gives
// a scope of its own, which a batch job of a cluster, no login of that manager's, cannot have.
std::string not_delegated()
{
    const std::string text = "the checker's cgroup is not delegated to it";
    if (std::getenv("SLURM_JOB_ID") != nullptr)
        return text + " (a batch job's cgroup is the cluster's own)";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || access((std::string(runtime) + "/systemd").c_str(), F_OK) != 0)
        return text;
    return text + " (run it under systemd-run --user --scope -p Delegate=yes)";
}

// The folder of the checker's own cgroup in version 2, under the mount that shows it (at
// /sys/fs/cgroup, or /sys/fs/cgroup/unified beside version 1), or "" where it has none there.
std::string own_folder_version2()
{
    const std::optional<CgroupPlace> place = own_cgroup_place("");
    std::error_code error;
    if (!place || !fs::exists(place->folder + "/cgroup.controllers", error))
        return "";
    return place->folder;
}

// The cgroup that the checker makes its subtree in, from its own: that cgroup, or where it is
// a checker's leaf (a checker that is gone left it, or one that still grades started this one
// from a process it had moved there) in a cgroup that may be changed, the leaf's parent.
std::string base_for(const std::string& own)
{
    const fs::path path(own);
    const auto folder = checker_folder(path.filename().string());
    const std::string parent = path.parent_path().string();
    if (folder && folder->leaf && access((parent + "/cgroup.procs").c_str(), W_OK) == 0 &&
        access((parent + "/cgroup.subtree_control").c_str(), W_OK) == 0)
        return parent;
    return own;
}

// Checkers that share a cgroup change it one at a time: each holds a lock on its folder while
// it sets up and while it undoes, so that one that holds it finds every other checker there set
// up in full (its runs' folder made) or not at all. The lock is flock's, which the kernel lets
// go of when its holder ends, killed too.
class SharedLock
{
  public:
    explicit SharedLock(const std::string& folder)
        : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        // A checker holds it for a moment; a minute is far more than any takes.
        for (int i = 0; i < 6000 && fd_.valid(); i++)
        {
            if (flock(fd_.get(), LOCK_EX | LOCK_NB) == 0)
            {
                held_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR)
                return;
            usleep(10000);
        }
    }

    bool held() const
    {
        return held_;
    }

  private:
    Descriptor fd_;
    bool held_ = false;
};

// Undoes in `base` what checkers that no longer grade there left, with the shared lock held by
// one that has no runs' folder there (before it makes it, or once it has removed it): the runs'
// folders of checkers that are gone, and then, where no living checker has a runs' folder left,
// the controllers the leaves' names record, disabled, and the leaves' processes moved back
// before the leaves go. A cgroup v2 folder cannot be renamed and holds no file of ours, so a
// checker records what it enables in its leaf's name, made before it enables them: a kill
// leaves the record. One that a cgroup below still enables the kernel refuses (EBUSY): another
// needs it yet, and it is tried again at the next end.
void settle(const std::string& base)
{
    remove_abandoned(base);
    std::vector<std::string> leaves;
    std::set<std::string> recorded;
    std::error_code error;
    for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error))
    {
        const auto folder = checker_folder(it->path().filename().string());
        if (!folder || !it->is_directory(error) || it->is_symlink(error))
            continue;
        if (!folder->leaf && folder->pid != getpid())
            return; // a living checker still grades here
        if (folder->leaf)
        {
            leaves.push_back(it->path().string());
            recorded.insert(folder->enabled.begin(), folder->enabled.end());
        }
    }
    // All of them or none: where one is still needed, those disabled before it are enabled
    // again (only those that were), so that the cgroup stays as the dead checker left it, with
    // the controllers a checker started in its leaf relies on, until the next end.
    const std::string control = base + "/cgroup.subtree_control";
    const std::set<std::string> enabled = words_in(control);
    std::vector<std::string> disabled;
    for (const std::string controller : {"cpu", "pids", "memory"})
        if (recorded.contains(controller) && enabled.contains(controller))
        {
            if (!write_text(control, "-" + controller))
            {
                for (auto it = disabled.rbegin(); it != disabled.rend(); ++it)
                    write_text(control, "+" + *it);
                return;
            }
            disabled.push_back(controller);
        }
    // No process may come back where a controller is still enabled below, but in the machine's
    // root cgroup (no cgroup.type), where none was moved: there a leaf is a record alone.
    if (access((base + "/cgroup.type").c_str(), F_OK) == 0 && !words_in(control).empty())
        return;
    for (const std::string& leaf : leaves)
        if (move_all(leaf, base))
            rmdir(leaf.c_str());
}

// Enables `controllers` below `base`, in order; false, saying why, where memory or pids cannot
// be. A process that started in `base` meanwhile moves into `leaf` too, and it is tried again.
bool enable_below(const std::string& base, const std::string& leaf,
                  const std::vector<std::string>& controllers, std::string& why)
{
    for (const std::string& controller : controllers)
    {
        bool on = write_text(base + "/cgroup.subtree_control", "+" + controller);
        for (int i = 0; !on && errno == EBUSY && !leaf.empty() && i < 5; i++)
            on = move_all(base, leaf) &&
                 write_text(base + "/cgroup.subtree_control", "+" + controller);
        const int error = errno;
        if (!on && controller != "cpu")
        {
            why = "cannot enable the " + controller + " controller below " + base + ": " +
                  std::strerror(error);
            return false;
        }
    }
    return true;
}

// How many of this process's Cgroups are set up in version 2 and not undone: they share one
// runs' folder, which goes with the last.
std::atomic<int> set_up_version2{0};

} // namespace

struct Cgroups::Changes
{
    std::mutex mutex;
    bool undone = false;
    std::string base; // once set up there, and counted in set_up_version2
};

namespace
{

// Leaves the cgroup the checker found as it was, once, from the end or the stop path,
// whichever comes first (the other waits for it): its runs' folder gone, and, where no other
// checker grades there, the controllers that the checkers enabled disabled again and the
// processes back from their leaves. Where another checker still grades there, its end does it.
void undo_version2(Cgroups::Changes& changes)
{
    const std::lock_guard hold(changes.mutex);
    const bool set_up = !changes.undone && !changes.base.empty();
    changes.undone = true;
    if (!set_up || --set_up_version2 > 0)
        return;
    const SharedLock lock(changes.base);
    remove_runs(changes.base + "/" + folder_name());
    if (lock.held())
        settle(changes.base);
}

// Version 2: the cgroup must be the checker's to change: root's, or delegated to it (as a scope
// started with systemd-run --user --scope -p Delegate=yes). No process may sit in a cgroup below
// which controllers are enabled, but for the machine's root cgroup: elsewhere the processes of
// the checker's cgroup (the checker, and a shell or a container's first process that started
// it) first move into a leaf of their own, as containers do, and go back at the end. A checker
// started in a living checker's leaf makes none and enables nothing: it grades beside that one,
// with the controllers it enabled. The runs get a folder beside the leaf.
bool make_version2(Cgroups& cgroups, std::string& why)
{
    std::string own = own_folder_version2();
    if (own.empty())
        return false;
    const std::string base = base_for(own);
    const std::set<std::string> controllers = words_in(base + "/cgroup.controllers");
    const bool memory = controllers.contains("memory"), pids = controllers.contains("pids");
    if (!memory || !pids)
    {
        const bool both = !memory && !pids;
        why = std::string("cgroup v2 here has no ") +
              (both     ? "memory nor pids"
               : memory ? "pids"
                        : "memory") +
              " controller";
        if (base.starts_with("/sys/fs/cgroup/unified"))
            why += std::string("; cgroup v1 holds ") + (both ? "them" : "it") +
                   (geteuid() == 0 ? "" : ", for root alone");
        return false;
    }
    if (access((base + "/cgroup.procs").c_str(), W_OK) != 0 ||
        access((base + "/cgroup.subtree_control").c_str(), W_OK) != 0)
    {
        why = geteuid() == 0 ? "the checker's cgroup " + base + " cannot be changed"
                             : not_delegated();
        return false;
    }
    // The stop path undoes it too. Given before any change, and before the locks below, which
    // the stop path takes while it holds the lock that undo_on_stop takes.
    auto changes = std::make_shared<Cgroups::Changes>();
    undo_on_stop([changes] { undo_version2(*changes); });
    cgroups.changes = changes;
    const std::lock_guard hold(changes->mutex);
    const SharedLock lock(base);
    if (!lock.held())
    {
        why = "another process holds the checkers' lock on the cgroup " + base;
        return false;
    }
    // A checker that held the lock first may have moved this one into its leaf meanwhile.
    own = own_folder_version2();
    if (base_for(own) != base)
    {
        why = "the checker's cgroup moved from " + base + " to " + own;
        return false;
    }
    changes->base = base;
    cgroups.version = 2;
    const std::string runs = base + "/" + folder_name();
    if (set_up_version2++ == 0)
    {
        // What checkers that are gone left goes first, a runs' folder of the same number too.
        remove_runs(runs);
        settle(base);
        own = own_folder_version2();
    }
    if (own == base)
    {
        std::vector<std::string> enabling;
        const std::set<std::string> enabled = words_in(base + "/cgroup.subtree_control");
        std::string leaf = base + "/" + folder_name() + "-checker";
        for (const std::string controller : {"memory", "pids", "cpu"})
            if (controllers.contains(controller) && !enabled.contains(controller))
            {
                enabling.push_back(controller);
                leaf += "-" + controller;
            }
        // The machine's root cgroup has no cgroup.type, and may hold processes.
        const bool root = access((base + "/cgroup.type").c_str(), F_OK) != 0;
        if ((mkdir(leaf.c_str(), 0755) != 0 && errno != EEXIST) || (!root && !move_all(base, leaf)))
        {
            const int error = errno;
            why = "the processes of the checker's cgroup " + base +
                  " cannot move into a leaf of their own: " + std::strerror(error);
            return false;
        }
        if (!enable_below(base, root ? "" : leaf, enabling, why))
            return false;
    }
    else if (const std::set<std::string> enabled = words_in(base + "/cgroup.subtree_control");
             !enabled.contains("memory") || !enabled.contains("pids"))
    {
        why = "the checker started in the leaf " + own + " of another checker, which has not " +
              "enabled the memory and pids controllers below " + base;
        return false;
    }
    if (mkdir(runs.c_str(), 0755) != 0 && errno != EEXIST)
    {
        why = "cannot make the cgroup " + runs + ": " + std::strerror(errno);
        return false;
    }
    cgroups.parents = {runs};
    if (!write_text(runs + "/cgroup.subtree_control", "+memory +pids"))
    {
        why = "cannot enable the memory and pids controllers below " + runs;
        return false;
    }
    // The CPU controller, where there is one, bounds a run's share.
    cgroups.cpu = words_in(base + "/cgroup.subtree_control").contains("cpu") &&
                  write_text(runs + "/cgroup.subtree_control", "+cpu");
    return true;
}

std::vector<pid_t> processes_in(const std::string& folder)
{
    std::vector<pid_t> pids;
    std::stringstream list(file_text(folder + "/cgroup.procs"));
    pid_t pid = 0;
    while (list >> pid)
        pids.push_back(pid);
    return pids;
}

} // namespace

std::shared_ptr<Cgroups> Cgroups::make()
{
    auto cgroups = std::make_shared<Cgroups>();
    std::string why;
    if (geteuid() == 0 && make_version1(*cgroups))
        return cgroups;
    for (const std::string& folder : cgroups->parents)
        rmdir(folder.c_str());
    cgroups->parents.clear();
    if (make_version2(*cgroups, why))
        return cgroups;
    if (cgroups->changes != nullptr)
        undo_version2(*cgroups->changes);
    *cgroups = Cgroups{};
    cgroups->why_not = !why.empty() ? why
                       : geteuid() == 0
                           ? "no cgroup with the memory and pids controllers can be made here"
                           : not_delegated();
    return cgroups;
}

Cgroups::~Cgroups()
{
    if (changes != nullptr)
        undo_version2(*changes);
    else
        for (const std::string& folder : parents)
            rmdir(folder.c_str());
}

RunCgroup::RunCgroup(std::shared_ptr<Cgroups> cgroups, const Limits& limits)
    : cgroups_(std::move(cgroups))
{
    const std::string name = "/run-" + std::to_string(run_count++);
    for (const std::string& parent : cgroups_->parents)
    {
        const std::string folder = parent + name;
        if (mkdir(folder.c_str(), 0755) != 0)
        {
            failure_ = "cannot make the run's cgroup " + folder + ": " + std::strerror(errno);
            return;
        }
        folders_.push_back(folder);
    }
    const std::string memory = std::to_string(limits.memory);
    const std::string processes = std::to_string(limits.processes);
    // One core is a quota of one period in every period.
    const std::string period = std::to_string(kCpuPeriod);
    const std::string quota = std::to_string(kCpuPeriod * limits.cores);
    const auto exists = [](const std::string& file) { return access(file.c_str(), F_OK) == 0; };
    bool set = true;
    if (cgroups_->version == 1)
    {
        // The memory folder comes first, then the pids one and the cpu one. Swap is bounded
        // where it is counted, and TCP buffers, which the memory bound leaves out.
        const std::string& m = folders_[0];
        set = write_text(m + "/memory.limit_in_bytes", memory) &&
              (!exists(m + "/memory.memsw.limit_in_bytes") ||
               write_text(m + "/memory.memsw.limit_in_bytes", memory)) &&
              (!cgroups_->tcp_apart ||
               write_text(m + "/memory.kmem.tcp.limit_in_bytes", std::to_string(kTcpBuffers))) &&
              write_text(folders_[1] + "/pids.max", processes) &&
              (!cgroups_->cpu || (write_text(folders_[2] + "/cpu.cfs_period_us", period) &&
                                  write_text(folders_[2] + "/cpu.cfs_quota_us", quota)));
    }
    else
        set = write_text(folders_[0] + "/memory.max", memory) &&
              (!exists(folders_[0] + "/memory.swap.max") ||
               write_text(folders_[0] + "/memory.swap.max", "0")) &&
              write_text(folders_[0] + "/pids.max", processes) &&
              (!cgroups_->cpu || write_text(folders_[0] + "/cpu.max", quota + " " + period));
    if (!set)
    {
        failure_ = "cannot set the bounds of the run's cgroup";
        return;
    }
    for (const std::string& folder : folders_)
    {
        Descriptor fd(open((folder + "/cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC));
        if (!fd.valid())
        {
            failure_ = "cannot open " + folder + "/cgroup.procs";
            return;
        }
        procs_.push_back(std::move(fd));
    }
}

RunCgroup::~RunCgroup()
{
    procs_.clear();
    kill_all();
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it)
        remove_once_left(*it);
}

const std::string& RunCgroup::failure() const
{
    return failure_;
}

std::vector<int> RunCgroup::procs() const
{
    std::vector<int> numbers;
    for (const Descriptor& fd : procs_)
        numbers.push_back(fd.get());
    return numbers;
}

bool RunCgroup::memory_ran_out() const
{
    if (folders_.empty())
        return false;
    // A kill by the bound, or the bound reached: a run held at its bound may be stopped by the
    // clock before the kill comes, on a machine that is busy.
    if (cgroups_->version == 2)
    {
        const std::string events = file_text(folders_[0] + "/memory.events");
        return counter(events, "oom_kill") > 0 || counter(events, "oom") > 0 ||
               counter(events, "max") > 0;
    }
    return counter(file_text(folders_[0] + "/memory.oom_control"), "oom_kill") > 0 ||
           std::stoll("0" + file_text(folders_[0] + "/memory.failcnt")) > 0;
}

void RunCgroup::kill_all() const
{
    for (const std::string& folder : folders_)
        // Processes may still be forking: killed until none is left.
        if (cgroups_->version != 2 || !write_text(folder + "/cgroup.kill", "1"))
            empty_cgroup(folder);
}

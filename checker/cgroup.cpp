#include "cgroup.hpp"

#include "cgroup_place.hpp"
#include "files.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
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

// Removes what checkers that are gone (their pid is no process's) left in `parent`: their own
// folders, the runs' folders in them, and whatever of the runs still runs there.
void remove_abandoned(const std::string& parent)
{
    std::error_code error;
    for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error))
    {
        const std::string name = it->path().filename().string();
        const std::string prefix = "check-exercises-";
        if (!name.starts_with(prefix) || !it->is_directory(error) || it->is_symlink(error))
            continue;
        const std::string rest = name.substr(prefix.size());
        const std::size_t digits = rest.find_first_not_of("0123456789");
        if (digits == 0 || (digits != std::string::npos && rest.substr(digits) != "-checker"))
            continue;
        const long pid = std::strtol(rest.substr(0, digits).c_str(), nullptr, 10);
        if (pid <= 0 || pid == getpid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        std::vector<std::string> runs;
        for (fs::directory_iterator run(it->path(), error); !error && run != end;
             run.increment(error))
            if (run->is_directory(error) && !run->is_symlink(error))
                runs.push_back(run->path().string());
        for (const std::string& run : runs)
        {
            empty_cgroup(run);
            for (int i = 0; i < 200 && rmdir(run.c_str()) != 0 && errno == EBUSY; i++)
                usleep(5000);
        }
        // A checker's leaf in version 2 holds what started it, a shell or a container's first
        // process, which is no run's and is never killed: it goes once it is empty.
        if (digits == std::string::npos)
            empty_cgroup(it->path().string());
        rmdir(it->path().c_str());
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

// Enables memory, pids and cpu (where there is one) below the checker's cgroup, those not
// enabled yet, and notes which; false, saying why, where memory or pids cannot be.
bool enable_below(Cgroups& cgroups, const std::set<std::string>& controllers, std::string& why)
{
    const std::string& base = cgroups.base;
    const std::set<std::string> enabled = words_in(base + "/cgroup.subtree_control");
    for (const std::string controller : {"memory", "pids", "cpu"})
        if (controllers.contains(controller) && !enabled.contains(controller))
        {
            // A process that started in the cgroup meanwhile moves too, and it is tried again.
            bool on = write_text(base + "/cgroup.subtree_control", "+" + controller);
            for (int i = 0; !on && errno == EBUSY && !cgroups.leaf.empty() && i < 5; i++)
                on = move_all(base, cgroups.leaf) &&
                     write_text(base + "/cgroup.subtree_control", "+" + controller);
            const int error = errno;
            if (!on && controller != "cpu")
            {
                why = "cannot enable the " + controller + " controller below " + base + ": " +
                      std::strerror(error);
                return false;
            }
            if (on)
                cgroups.enabled.push_back(controller);
        }
    return true;
}

// Version 2: the checker's own cgroup must be its to change: root's, or delegated to it (as a
// scope started with systemd-run --user --scope -p Delegate=yes). No process may sit in a cgroup
// below which controllers are enabled, but for the machine's root cgroup: elsewhere the
// processes of the checker's cgroup (the checker, and a shell or a container's first process
// that started it) first move into a leaf of their own, as containers do, and go back at the
// end. The runs get a folder beside it.
bool make_version2(Cgroups& cgroups, std::string& why)
{
    const std::string base = own_folder_version2();
    if (base.empty())
        return false;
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
    remove_abandoned(base);
    cgroups.base = base;
    cgroups.version = 2;
    // The machine's root cgroup has no cgroup.type, and may hold processes.
    if (access((base + "/cgroup.type").c_str(), F_OK) == 0)
    {
        cgroups.leaf = base + "/" + folder_name() + "-checker";
        if (mkdir(cgroups.leaf.c_str(), 0755) != 0 || !move_all(base, cgroups.leaf))
        {
            const int error = errno;
            why = "the processes of the checker's cgroup " + base +
                  " cannot move into a leaf of their own: " + std::strerror(error);
            return false;
        }
    }
    if (!enable_below(cgroups, controllers, why))
        return false;
    const std::string runs = base + "/" + folder_name();
    if (mkdir(runs.c_str(), 0755) != 0 && errno != EEXIST)
    {
        why = "cannot make the cgroup " + runs + ": " + std::strerror(errno);
        return false;
    }
    cgroups.parents = {runs};
    remove_on_stop(runs);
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

// Leaves the checker's cgroup as it was found: the runs' folder gone, the controllers that the
// checker enabled disabled again, and the processes back from their leaf. Where another
// checker has since made a subtree there, the controllers stay, and so does the leaf.
void undo_version2(const Cgroups& cgroups)
{
    for (const std::string& folder : cgroups.parents)
        rmdir(folder.c_str());
    for (auto it = cgroups.enabled.rbegin(); it != cgroups.enabled.rend(); ++it)
        write_text(cgroups.base + "/cgroup.subtree_control", "-" + *it);
    if (cgroups.leaf.empty() || !words_in(cgroups.base + "/cgroup.subtree_control").empty())
        return;
    if (move_all(cgroups.leaf, cgroups.base))
        rmdir(cgroups.leaf.c_str());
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
    undo_version2(*cgroups);
    *cgroups = Cgroups{};
    cgroups->why_not = !why.empty() ? why
                       : geteuid() == 0
                           ? "no cgroup with the memory and pids controllers can be made here"
                           : not_delegated();
    return cgroups;
}

Cgroups::~Cgroups()
{
    if (version == 2)
        undo_version2(*this);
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
    // A killed process takes a moment to leave; the folder can go once it has.
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it)
        for (int i = 0; i < 200 && rmdir(it->c_str()) != 0 && errno == EBUSY; i++)
            usleep(5000);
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

#include "sandbox.hpp"

#include "run_program.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/close_range.h>
#include <poll.h>
#include <sched.h>
#include <seccomp.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

extern char** environ;

namespace
{

constexpr const char* kPath = "/usr/local/bin:/usr/bin:/bin";
constexpr std::size_t kTmpfs = 64 * 1024 * 1024; // the box's /tmp and /run
constexpr std::size_t kShm = 16 * 1024 * 1024;   // its /dev/shm
// Where the system's programs and libraries are, and the few files of /etc they read.
const char* const kSystemLinks[] = {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"};
const char* const kEtc[] = {"/etc/ld.so.cache", "/etc/ld.so.conf", "/etc/ld.so.conf.d",
                            "/etc/alternatives"};
// What no exercise needs: other processes' memory, mounts and namespaces, the kernel's keys,
// programs and counters, modules, the clock, and the like.
const char* const kRefused[] = {
    "ptrace", "process_vm_readv", "process_vm_writev", "process_madvise", "pidfd_getfd", "kcmp",
    "mount", "umount", "umount2", "pivot_root", "chroot", "unshare", "setns", "fsopen", "fsconfig",
    "fsmount", "fspick", "move_mount", "open_tree", "mount_setattr", "keyctl", "add_key",
    "request_key", "bpf", "perf_event_open", "userfaultfd", "io_uring_setup", "io_uring_enter",
    "io_uring_register", "kexec_load", "kexec_file_load", "init_module", "finit_module",
    "delete_module", "reboot", "swapon", "swapoff", "acct", "quotactl", "quotactl_fd",
    "open_by_handle_at", "name_to_handle_at", "lookup_dcookie", "fanotify_init", "iopl", "ioperm",
    "settimeofday", "clock_settime", "clock_adjtime", "adjtimex", "syslog", "vhangup", "uselib",
    "nfsservctl", "_sysctl", "personality", "sethostname", "setdomainname",
    // Memory that belongs to no process, beyond the box's tmpfs.
    "memfd_create", "memfd_secret", "shmget", "shmat", "shmctl", "msgget", "msgsnd", "msgrcv",
    "msgctl"};

std::string canonical_or_empty(const std::string& path)
{
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(path, error);
    return error ? "" : resolved.string();
}

std::string compile_filter()
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (filter == nullptr)
        return "";
    bool made = true;
    for (const char* name : kRefused)
    {
        const int call = seccomp_syscall_resolve_name(name);
        if (call != __NR_SCMP_ERROR)
            made = made && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 0) == 0;
    }
    // A rule on the argument `arg` of a call: refused where its bits under `mask` are `value`.
    const auto refuse_when =
        [&](int call, int error, unsigned arg, scmp_datum_t mask, scmp_datum_t value)
    {
        scmp_arg_cmp compare = {};
        compare.arg = arg;
        compare.op = SCMP_CMP_MASKED_EQ;
        compare.datum_a = mask;
        compare.datum_b = value;
        return seccomp_rule_add_array(filter, SCMP_ACT_ERRNO(error), call, 1, &compare) == 0;
    };
    // New namespaces, by clone too; clone3 cannot be looked into, so the library falls back to
    // clone when it is refused as unknown.
    for (const scmp_datum_t flag : {CLONE_NEWUSER, CLONE_NEWNS, CLONE_NEWPID, CLONE_NEWNET,
                                    CLONE_NEWUTS, CLONE_NEWIPC, CLONE_NEWCGROUP})
        made = made && refuse_when(SCMP_SYS(clone), EPERM, 0, flag, flag);
    made = made && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
    // Typing into a terminal, and its console commands.
    for (const scmp_datum_t request : {TIOCSTI, TIOCLINUX})
        made = made && refuse_when(SCMP_SYS(ioctl), EPERM, 1, 0xffffffffUL, request);
    std::string program;
    const int memory = memfd_create("seccomp", MFD_CLOEXEC);
    if (made && memory >= 0 && seccomp_export_bpf(filter, memory) == 0)
    {
        lseek(memory, 0, SEEK_SET);
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(memory, buffer, sizeof buffer)) > 0)
            program.append(buffer, static_cast<std::size_t>(n));
    }
    if (memory >= 0)
        close(memory);
    seccomp_release(filter);
    return program;
}

} // namespace

std::vector<std::string> view_of(const Sandbox& sandbox, bool compiling);

void make_view(Sandbox& sandbox)
{
    sandbox.view = view_of(sandbox, false);
    sandbox.compile_view = view_of(sandbox, true);
}

std::vector<std::string> view_of(const Sandbox& sandbox, bool compiling)
{
    std::vector<std::string> argv = {
        "--unshare-all", "--as-pid-1", "--die-with-parent", "--new-session", "--cap-drop",
        "ALL",           "--clearenv", "--setenv",          "PATH",          kPath,
        "--setenv",      "HOME",       "/run/work",         "--ro-bind",     "/usr",
        "/usr"};
    for (const char* link : kSystemLinks)
    {
        struct stat st = {};
        if (lstat(link, &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode))
            argv.insert(argv.end(), {"--symlink", fs::read_symlink(link).string(), link});
        else
            argv.insert(argv.end(), {"--ro-bind", link, link});
    }
    for (const char* file : kEtc)
        argv.insert(argv.end(), {"--ro-bind-try", file, file});
    // A compile gets no device that a read could wait on for ever (a terminal, a pipe of its
    // own): an #include of one would hold the compile until its clock runs out. Its standard
    // output and error are sockets, which /proc/self/fd cannot open again.
    argv.insert(argv.end(), {"--proc", "/proc"});
    if (compiling)
    {
        argv.insert(argv.end(), {"--tmpfs", "/dev"});
        for (const char* device :
             {"/dev/null", "/dev/zero", "/dev/full", "/dev/random", "/dev/urandom"})
            argv.insert(argv.end(), {"--dev-bind", device, device});
    }
    else
        argv.insert(argv.end(), {"--dev", "/dev"});
    argv.insert(argv.end(),
                {"--size", std::to_string(kShm), "--tmpfs", "/dev/shm", "--size",
                 std::to_string(kTmpfs), "--tmpfs", "/tmp", "--size", std::to_string(kTmpfs),
                 "--tmpfs", "/run", "--dir", "/run/work", "--chdir", "/run/work"});
    // A compiler's own prefix, after the fresh folders, which would cover one within them.
    for (const std::string& folder : sandbox.shown)
        argv.insert(argv.end(), {"--ro-bind", folder, folder});
    const std::vector<std::string> roots = view_roots(sandbox);
    // In the order of paths, step by step, what lies within a folder follows it at once.
    std::vector<std::string> hidden = sandbox.hidden;
    std::sort(hidden.begin(), hidden.end(),
              [](const std::string& a, const std::string& b) { return fs::path(a) < fs::path(b); });
    hidden.erase(std::unique(hidden.begin(), hidden.end()), hidden.end());
    std::string covered; // the last folder covered
    for (const std::string& path : hidden)
    {
        // Within a folder covered already, it is out of sight with it; and bwrap could not make
        // its mount point in that read-only cover.
        if (!covered.empty() && lies_within(path, covered))
            continue;
        if (std::none_of(roots.begin(), roots.end(),
                         [&](const std::string& root) { return lies_within(path, root); }))
            continue;
        struct stat st = {};
        if (stat(path.c_str(), &st) != 0)
            continue;
        // Covered read-only: an empty folder of ours for a folder, /dev/null for a file.
        if (S_ISDIR(st.st_mode))
        {
            argv.insert(argv.end(), {"--ro-bind", sandbox.scratch + "/empty", path});
            covered = path;
        }
        else
            argv.insert(argv.end(), {"--ro-bind", "/dev/null", path});
    }
    return argv;
}

std::vector<std::string> view_roots(const Sandbox& sandbox)
{
    std::vector<std::string> roots = {"/usr"};
    for (const char* link : kSystemLinks)
    {
        struct stat st = {};
        if (lstat(link, &st) == 0 && S_ISDIR(st.st_mode))
            roots.emplace_back(link);
    }
    roots.insert(roots.end(), sandbox.shown.begin(), sandbox.shown.end());
    return roots;
}

namespace
{

bool open_pipe(int fds[2])
{
    return pipe2(fds, O_CLOEXEC) == 0;
}

long number(const char* text)
{
    return std::strtol(text, nullptr, 10);
}

} // namespace

std::string find_on_path(const std::string& name, const std::string& untrusted)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    const std::string avoid = untrusted.empty() ? "" : canonical_or_empty(untrusted);
    std::string folder;
    while (std::getline(folders, folder, ':'))
    {
        if (!folder.starts_with("/"))
            continue;
        const std::string candidate = canonical_or_empty(folder + "/" + name);
        if (candidate.empty() || (!avoid.empty() && lies_within(candidate, avoid)))
            continue;
        struct stat st = {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

std::string size_in_units(std::size_t bytes)
{
    constexpr std::size_t kGiB = std::size_t{1} << 30;
    if (bytes % kGiB == 0)
        return std::to_string(bytes / kGiB) + " GiB";
    // Above a GiB, in tenths of one, rounded down.
    if (bytes > kGiB)
        return std::to_string(bytes / kGiB) + "." + std::to_string(bytes % kGiB * 10 / kGiB) +
               " GiB";
    return std::to_string(bytes >> 20) + " MiB";
}

bool lies_within(const std::string& path, const std::string& folder)
{
    return path == folder || path.starts_with(folder.ends_with("/") ? folder : folder + "/");
}

bool Sandbox::boxed() const
{
    return !bubblewrap.empty();
}

Launch::Launch(Launch&& other) noexcept
    : command(std::move(other.command)), cgroup(std::move(other.cgroup)),
      status(std::exchange(other.status, -1)), child_fds(std::exchange(other.child_fds, {})),
      failure(std::move(other.failure)), folder(std::exchange(other.folder, {})),
      depth(other.depth), memory(std::move(other.memory)), program_cpu(other.program_cpu),
      said_(std::move(other.said_))
{
}

Launch::~Launch()
{
    started();
    if (status >= 0)
        close(status);
    // Every process of the run is gone before its folder is touched.
    cgroup.reset();
    remove_tree(folder);
}

void Launch::started()
{
    for (const int fd : child_fds)
        close(fd);
    child_fds.clear();
}

bool Launch::read_status(std::chrono::steady_clock::time_point deadline)
{
    if (status < 0)
        return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd fd = {status, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0)
        return false;
    char buffer[256];
    const ssize_t n = read(status, buffer, sizeof buffer);
    if (n <= 0)
    {
        close(status);
        status = -1;
        return false;
    }
    // What the box's first process says is short; more is not its own doing.
    if (said_.size() < 4096)
        said_.append(buffer, static_cast<std::size_t>(n));
    return true;
}

bool Launch::wait_started(std::chrono::steady_clock::time_point deadline)
{
    while (!said_.starts_with("start\n") && read_status(deadline))
    {
    }
    return said_.starts_with("start\n");
}

ExitStatus Launch::program_status(std::chrono::steady_clock::time_point deadline)
{
    while (read_status(deadline))
    {
    }
    if (!said_.starts_with("start\n"))
        return {};
    std::stringstream words(said_.substr(6));
    std::string how;
    int value = -1;
    std::string cpu_word;
    long long cpu = 0;
    if (!(words >> how >> value >> cpu_word >> cpu) || cpu_word != "cpu" || value < 0)
        return {};
    program_cpu = std::chrono::milliseconds(cpu);
    if (how == "exit")
        return ExitStatus::exited(value);
    if (how == "signal")
        return ExitStatus::killed(value);
    return {};
}

Sandbox probe_sandbox(const std::string& scratch, const std::string& untrusted)
{
    Sandbox sandbox;
    sandbox.scratch = scratch;

    sandbox.cgroups = Cgroups::make();
    if (geteuid() == 0)
    {
        std::string problem;
        sandbox.ids = UserIds::reserve(1, problem);
        if (sandbox.ids == nullptr)
        {
            sandbox.why_not = problem;
            return sandbox;
        }
        sandbox.uid = sandbox.ids->at(0);
        sandbox.gid = sandbox.ids->at(0);
        // The box's users must reach the copies they run, and no more: the scratch folder is
        // root's, and may be passed through but not read.
        chmod(scratch.c_str(), 0711);
    }
    std::error_code error;
    fs::create_directory(scratch + "/empty", error);
    sandbox.init = scratch + "/box-init";
    fs::copy_file("/proc/self/exe", sandbox.init, error);
    if (error)
    {
        sandbox.why_not = "cannot copy the box's first process into " + scratch;
        return sandbox;
    }
    fs::permissions(sandbox.init, fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    sandbox.seccomp = compile_filter();
    if (sandbox.seccomp.empty())
    {
        sandbox.why_not = "the seccomp filter cannot be made (libseccomp)";
        return sandbox;
    }
    const std::string bwrap = find_on_path("bwrap", untrusted);
    if (bwrap.empty())
    {
        sandbox.why_not = "bubblewrap (bwrap) is not installed";
        return sandbox;
    }
    sandbox.bubblewrap = bwrap;
    make_view(sandbox);
    Confinement confinement;
    confinement.sandbox = &sandbox;
    RunOptions options;
    options.confinement = &confinement;
    options.time_bound = std::chrono::seconds(10);
    options.args = {"-c", "exit 0"};
    const RunResult trial = run_program("/bin/sh", "", options);
    if (!trial.failure.empty() || !trial.status.success())
    {
        std::string said = trial.failure.empty() ? trial.err : trial.failure;
        said = said.substr(0, said.find('\n'));
        sandbox.bubblewrap.clear();
        sandbox.why_not = "bubblewrap cannot start a box here" + (said.empty() ? "" : ": " + said) +
                          " (unprivileged user namespaces must be enabled: sysctl "
                          "kernel.unprivileged_userns_clone=1, or user.max_user_namespaces)";
    }
    return sandbox;
}

Launch prepare_launch(const std::string& program, const std::vector<std::string>& args,
                      const Confinement* confinement)
{
    Launch launch;
    Command& command = launch.command;
    if (confinement == nullptr)
    {
        command.argv.push_back(program);
        command.argv.insert(command.argv.end(), args.begin(), args.end());
        for (char** variable = environ; *variable != nullptr; variable++)
            command.env.emplace_back(*variable);
        return launch;
    }
    const Sandbox& sandbox = *confinement->sandbox;
    const bool counted = sandbox.cgroups != nullptr && sandbox.cgroups->version != 0;
    // A run starts only once its whole bound fits in what the check may hold at once.
    if (sandbox.budget != nullptr)
        launch.memory = sandbox.budget->hold(
            confinement->limits.memory + (counted && sandbox.cgroups->tcp_apart ? kTcpBuffers : 0));
    if (counted)
    {
        launch.cgroup = std::make_unique<RunCgroup>(sandbox.cgroups, confinement->limits);
        if (!launch.cgroup->failure().empty())
        {
            launch.failure = launch.cgroup->failure();
            return launch;
        }
        command.cgroup_procs = launch.cgroup->procs();
    }
    const bool own_user = confinement->uid != static_cast<uid_t>(-1);
    command.uid = own_user ? confinement->uid : sandbox.uid;
    command.gid = own_user ? confinement->gid : sandbox.gid;
    command.enforcement = {!counted, !counted};
    command.env = {std::string("PATH=") + kPath};
    const Limits& limits = confinement->limits;
    if (!sandbox.boxed())
    {
        // Without a box the limits are set before exec, and the program works in a folder of
        // its own; nothing else holds it.
        const std::string& base =
            confinement->folder.empty() ? sandbox.scratch : confinement->folder;
        std::string pattern = base + "/run-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
        {
            launch.failure = "cannot make a working folder in " + base;
            return launch;
        }
        launch.folder = pattern;
        command.workdir = pattern + "/work";
        for (const std::string& folder : {pattern, pattern + "/work", pattern + "/tmp"})
            if ((folder == pattern || mkdir(folder.c_str(), 0700) == 0) &&
                command.uid != static_cast<uid_t>(-1))
                (void)!chown(folder.c_str(), command.uid, command.gid);
        command.env.push_back("HOME=" + command.workdir);
        command.env.push_back("TMPDIR=" + pattern + "/tmp");
        command.argv.push_back(program);
        command.argv.insert(command.argv.end(), args.begin(), args.end());
        command.limits = &limits;
        return launch;
    }
    int status[2];
    int filter[2];
    if (!open_pipe(status))
    {
        launch.failure = "cannot create pipes";
        return launch;
    }
    launch.status = status[0];
    launch.child_fds.push_back(status[1]);
    if (!open_pipe(filter))
    {
        launch.failure = "cannot create pipes";
        return launch;
    }
    launch.child_fds.push_back(filter[0]);
    // The filter is small enough for the pipe to hold it whole.
    const bool written = write(filter[1], sandbox.seccomp.data(), sandbox.seccomp.size()) ==
                         static_cast<ssize_t>(sandbox.seccomp.size());
    close(filter[1]);
    if (!written)
    {
        launch.failure = "cannot hand the seccomp filter over";
        return launch;
    }
    command.fds = {{status[1], 3}, {filter[0], 4}};
    const std::vector<std::string>& view =
        confinement->compiling ? sandbox.compile_view : sandbox.view;
    command.argv = {sandbox.bubblewrap};
    command.argv.insert(command.argv.end(), view.begin(), view.end());
    for (const Bind& b : confinement->binds)
        command.argv.insert(command.argv.end(),
                            {b.writable ? "--bind" : "--ro-bind", b.host, b.inside});
    // Nothing more is made at the top or in /dev, so they become read-only: neither is a tmpfs
    // with a bound of its own.
    command.argv.insert(command.argv.end(), {"--ro-bind",
                                             sandbox.init,
                                             "/run/init",
                                             "--remount-ro",
                                             "/dev",
                                             "--remount-ro",
                                             "/",
                                             "--seccomp",
                                             "4",
                                             "--",
                                             "/run/init",
                                             "--box-init",
                                             std::to_string(limits.wall.count()),
                                             std::to_string(limits.cpu.count()),
                                             std::to_string(limits.memory),
                                             std::to_string(limits.processes),
                                             std::to_string(limits.file_size),
                                             std::to_string(limits.open_files),
                                             counted ? "0" : "1",
                                             "--",
                                             program});
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    launch.depth = 2; // bwrap, then the box's first process, then the program
    return launch;
}

namespace
{

// The box's first process ends by the call itself, which the compiler does not know for one
// that never returns: built with a sanitizer, such a call first looks for this process's stack,
// and where it cannot find it says so on the program's standard error.
void end_with(int code)
{
    while (true)
        syscall(SYS_exit_group, code);
}

} // namespace

int box_init(int argc, char** argv)
{
    // [self, --box-init, wall, cpu, memory, processes, file size, open files, rlimits only, --,
    //  program, args]
    if (argc < 11 || std::string(argv[9]) != "--")
        return 127;
    Limits limits;
    limits.wall = std::chrono::milliseconds(number(argv[2]));
    limits.cpu = std::chrono::seconds(number(argv[3]));
    limits.memory = static_cast<std::size_t>(std::strtoull(argv[4], nullptr, 10));
    limits.processes = static_cast<unsigned>(number(argv[5]));
    limits.file_size = static_cast<std::size_t>(std::strtoull(argv[6], nullptr, 10));
    limits.open_files = static_cast<unsigned>(number(argv[7]));
    const bool rlimits_only = std::string(argv[8]) == "1";
    // The program may not read or write this process, which holds the report of its end.
    prctl(PR_SET_DUMPABLE, 0);
    fcntl(3, F_SETFD, FD_CLOEXEC);
    const pid_t program = fork();
    if (program == 0)
    {
        // Set here, inside the box's own user namespace, the process bound counts this run's
        // processes alone.
        apply_limits(limits, {rlimits_only, rlimits_only});
        // The program, not this process, is the one the memory bound's killer should choose.
        const int score = open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
        if (score >= 0)
        {
            (void)!write(score, "1000", 4);
            close(score);
        }
        syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
        execv(argv[10], argv + 10);
        static const char kCannotStart[] = "cannot start the program\n";
        (void)!write(STDERR_FILENO, kCannotStart, sizeof kCannotStart - 1);
        end_with(127);
    }
    if (program < 0)
        end_with(127);
    // The run's clock starts now, not when its box began to be made.
    (void)!write(3, "start\n", 6);
    // As the first process of the box, every orphan comes here to be reaped.
    int status = 0;
    rusage usage{};
    while (true)
    {
        rusage one{};
        int one_status = 0;
        const pid_t pid = wait4(-1, &one_status, 0, &one);
        if (pid == program)
        {
            status = one_status;
            usage = one;
            break;
        }
        if (pid < 0 && errno != EINTR)
            end_with(127);
    }
    const long long cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000LL +
                          (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    const ExitStatus how = ExitStatus::of_wait(status);
    const std::string line = (how.signal != 0 ? "signal " + std::to_string(how.signal)
                                              : "exit " + std::to_string(how.code)) +
                             " cpu " + std::to_string(cpu) + "\n";
    (void)!write(3, line.data(), line.size());
    // Whatever the program left behind ends with this process, the box's first.
    end_with(0);
    return 0;
}

std::string no_cpu_bound(const Sandbox& sandbox)
{
    if (sandbox.cgroups == nullptr || sandbox.cgroups->version == 0)
        return "no cgroup: " +
               (sandbox.cgroups != nullptr ? sandbox.cgroups->why_not : std::string("none made"));
    return sandbox.cgroups->version == 1 ? "no cpu controller among the cgroups"
                                         : "the cgroup has no cpu controller";
}

std::vector<std::string> weaker_bounds(const Sandbox& sandbox)
{
    std::vector<std::string> lines;
    if (!sandbox.boxed())
        lines.push_back(
            "No box (--no-box): the programs run with the bounds below, in a folder of their "
            "own, but they see the whole file system as the checker's user does" +
            std::string(geteuid() == 0
                            ? " (a user id of its submission's own, not root, so that none "
                              "reaches another submission's files)"
                            : " (which every submission's runs share, so that one may reach "
                              "another's; and which may change whatever this user may, the "
                              "compile cache included, which this grading therefore neither "
                              "reads nor writes: give the next grading --no-cache)") +
            ", reach the network and the teacher's other processes, may leave processes "
            "behind that started a session of their own while the check lasts, and files "
            "outside their folder (in /tmp, /dev/shm) after it.");
    if (sandbox.cgroups == nullptr || sandbox.cgroups->version == 0)
        lines.push_back(
            "Weaker bounds: no cgroup (" +
            (sandbox.cgroups != nullptr ? sandbox.cgroups->why_not : std::string("none made")) +
            "): memory is bounded for each process by its address space, not for all of a "
            "run's processes together nor for what the kernel holds for them (socket buffers), "
            "and a run is said to have run out of memory when it ended saying so "
            "(std::bad_alloc, \"out of memory\").");
    const bool no_cgroup = sandbox.cgroups == nullptr || sandbox.cgroups->version == 0;
    if (sandbox.cgroups == nullptr || !sandbox.cgroups->cpu)
        lines.push_back("Weaker bounds: no CPU bound (" +
                        (no_cgroup ? std::string("no cgroup, as above") : no_cpu_bound(sandbox)) +
                        "): a run's processes may take every core, so a program that starts "
                        "many may slow its classmates' runs at once until they time out.");
    return lines;
}

std::vector<std::string> fit_in_budget(const Sandbox& sandbox, Limits& runs, Limits& compiles)
{
    std::vector<std::string> lines;
    if (sandbox.budget == nullptr)
        return lines;
    const bool apart = sandbox.cgroups != nullptr && sandbox.cgroups->tcp_apart;
    const std::size_t room = sandbox.budget->total() - (apart ? kTcpBuffers : 0);
    for (auto [limits, what] : {std::pair{&runs, "a run"}, std::pair{&compiles, "a compile"}})
        if (limits->memory > room)
        {
            lines.push_back("Smaller bounds: " + std::string(what) + " may hold " +
                            size_in_units(room) + " of memory, not " +
                            size_in_units(limits->memory) +
                            ": no more is available for the runs "
                            "here");
            limits->memory = room;
        }
    return lines;
}

std::vector<std::string> box_description(const Sandbox& sandbox, const Limits& limits,
                                         const Limits& compiles)
{
    const bool counted = sandbox.cgroups != nullptr && sandbox.cgroups->version != 0;
    const std::string cgroup =
        counted ? "cgroup v" + std::to_string(sandbox.cgroups->version) : std::string();
    std::vector<std::string> lines;
    lines.push_back(sandbox.boxed() ? "box: works, with bubblewrap at " + sandbox.bubblewrap
                                    : "box: none: " + sandbox.why_not);
    if (sandbox.boxed())
    {
        lines.push_back("view: /usr and the system's links, read-only, with " +
                        std::string("/etc/ld.so.* and /etc/alternatives; fresh /proc, /dev, ") +
                        "/tmp and /run (" + size_in_units(kTmpfs) + " each), /dev/shm (" +
                        size_in_units(kShm) +
                        "); our programs, our cases and the folders being "
                        "checked out of sight, and every installed copy of ours, at any depth");
        lines.push_back("namespaces: user, mount, process, network (none), IPC, UTS, cgroup; a "
                        "new session, so no terminal to type into");
        lines.push_back("capabilities: none (bubblewrap --cap-drop ALL)");
        lines.push_back("seccomp: refuses ptrace, process_vm_readv/writev, mount, unshare, "
                        "setns, new namespaces, keyctl, bpf, perf_event_open, io_uring, "
                        "modules, the clock and the like (libseccomp)");
    }
    lines.push_back(geteuid() == 0
                        ? "user: each submission's runs as a uid of their own, and compiles as "
                          "uid " +
                              std::to_string(sandbox.uid) +
                              ", none of which an account has, each held by this checker alone, "
                              "chosen by chance from 61000 to 64999"
                        : "user: the checker's own, mapped into the box");
    lines.push_back("time: " + std::to_string(limits.wall.count() / 1000) +
                    " s wall clock for an ordinary case, from when its program starts (the "
                    "checker); CPU time a second longer, for each process (RLIMIT_CPU)");
    const std::string tcp = !counted                        ? ""
                            : sandbox.cgroups->version == 2 ? ", TCP buffers included"
                            : sandbox.cgroups->tcp_apart
                                ? ", and " + size_in_units(kTcpBuffers) + " of TCP buffers besides"
                                : "; TCP buffers are not counted";
    lines.push_back(counted ? "memory: " + size_in_units(limits.memory) +
                                  " for all of a run's processes together, tmpfs and shared "
                                  "memory included (" +
                                  cgroup + ")" + tcp
                            : "memory: " + size_in_units(limits.memory) +
                                  " of address space for each process (RLIMIT_AS); all of a "
                                  "run's processes together are not bounded");
    lines.push_back(counted && sandbox.cgroups->cpu
                        ? "cpu: " + std::to_string(limits.cores) + " core" +
                              (limits.cores == 1 ? "" : "s") +
                              " for all of a run's processes together (" + cgroup + ")"
                        : "cpu: no bound on a run's share (" + no_cpu_bound(sandbox) + ")");
    lines.push_back(
        counted ? "processes: " + std::to_string(limits.processes) + " at once (" + cgroup + ")"
        : sandbox.boxed()
            ? "processes: " + std::to_string(limits.processes) +
                  " at once (RLIMIT_NPROC, set inside the run's own user namespace)"
            : "processes: " + std::to_string(limits.processes) +
                  " at once for the checker's user (RLIMIT_NPROC): shared by runs at once");
    lines.push_back("files: " + size_in_units(limits.file_size) + " each (RLIMIT_FSIZE), " +
                    std::to_string(limits.open_files) +
                    " open at once in each process (RLIMIT_NOFILE); no core dumps (RLIMIT_CORE)");
    lines.push_back("output: " + size_in_units(limits.output) + " of each stream (the checker)");
    if (sandbox.budget != nullptr)
    {
        const std::size_t total = sandbox.budget->total();
        lines.push_back("all runs at once: " + size_in_units(total) +
                        " of memory, three quarters of what is available now (the checker): " +
                        std::to_string(total / std::max<std::size_t>(limits.memory, 1)) +
                        " runs or " +
                        std::to_string(total / std::max<std::size_t>(compiles.memory, 1)) +
                        " compiles at once at most, and the next waits for room");
    }
    return lines;
}

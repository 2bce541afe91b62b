#include "launch.hpp"

#include "box_view.hpp"
#include "paths.hpp"

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

Launch::~Launch()
{
    // Every process of the run is gone before its folder is touched.
    cgroup.reset();
    remove_tree(folder);
}

void Launch::started()
{
    child_fds.clear();
}

bool Launch::read_status(std::chrono::steady_clock::time_point deadline)
{
    if (!status.valid())
        return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd fd = {status.get(), POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0)
        return false;
    char buffer[256];
    const ssize_t n = read(status.get(), buffer, sizeof buffer);
    if (n <= 0)
    {
        status.reset();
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
    return program_end(said_.substr(6), program_cpu);
}

ExitStatus program_end(const std::string& said, std::chrono::milliseconds& cpu)
{
    std::stringstream words(said);
    std::string how;
    int value = -1;
    std::string cpu_word;
    long long milliseconds = 0;
    if (!(words >> how >> value >> cpu_word >> milliseconds) || cpu_word != "cpu" || value < 0)
        return {};
    cpu = std::chrono::milliseconds(milliseconds);
    if (how == "exit")
        return ExitStatus::exited(value);
    if (how == "signal")
        return ExitStatus::killed(value);
    return {};
}

namespace
{

// Without a box the limits are set before exec, and the program works in a folder of its own;
// nothing else holds it.
void launch_unboxed(Launch& launch, const std::string& program,
                    const std::vector<std::string>& args, const Confinement& confinement)
{
    Command& command = launch.command;
    const std::string& base =
        confinement.folder.empty() ? confinement.sandbox->scratch : confinement.folder;
    std::string pattern = base + "/run-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
    {
        launch.failure = "cannot make a working folder in " + base;
        return;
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
    command.limits = &confinement.limits;
}

// The box's two descriptors: 3, on which its first process reports how the program ended (a
// socket of messages, where it takes runs in turn), and 4, from which bwrap reads the seccomp
// filter, which is small enough for the pipe to hold it whole.
bool hand_over_descriptors(Launch& launch, const Sandbox& sandbox, bool in_turn)
{
    Descriptor status_end;
    if (in_turn)
    {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) == 0)
        {
            launch.status.take(pair[0]);
            status_end.take(pair[1]);
        }
    }
    else
        open_pipe(launch.status, status_end);
    Descriptor filter_read;
    Descriptor filter_write;
    if (!status_end.valid() || !open_pipe(filter_read, filter_write))
    {
        launch.failure = "cannot create pipes";
        return false;
    }
    const bool written =
        write(filter_write.get(), sandbox.seccomp.data(), sandbox.seccomp.size()) ==
        static_cast<ssize_t>(sandbox.seccomp.size());
    if (!written)
    {
        launch.failure = "cannot hand the seccomp filter over";
        return false;
    }
    launch.command.fds.insert(launch.command.fds.end(),
                              {{status_end.get(), 3}, {filter_read.get(), 4}});
    launch.child_fds.push_back(std::move(status_end));
    launch.child_fds.push_back(std::move(filter_read));
    return true;
}

// The first descriptor from which bwrap copies a file into the box; 3 and 4 are the status and
// the filter.
constexpr int kFirstCopy = 5;

// Opens each file that the box is to hold a copy of, for bwrap to read: false (and the launch
// says why) where one cannot be opened. `size` is what the copies take in the box's memory.
bool hand_over_copies(Launch& launch, const Confinement& confinement, std::size_t& size)
{
    for (const Bind& copy : confinement.copies)
    {
        Descriptor fd(open(copy.host.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat st = {};
        if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        {
            launch.failure = "cannot copy " + copy.host + " into the box";
            return false;
        }
        // The box's tmpfs holds each copy in whole pages.
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        size += (static_cast<std::size_t>(st.st_size) + page - 1) / page * page;
        launch.command.fds.push_back(
            {fd.get(), kFirstCopy + static_cast<int>(launch.child_fds.size())});
        launch.child_fds.push_back(std::move(fd));
    }
    return true;
}

// bwrap's command: the view, the run's own binds, and the box's first process, which is given
// the limits to set inside the box and the program.
std::vector<std::string> box_command(const Confinement& confinement, const std::string& program,
                                     const std::vector<std::string>& args, bool counted,
                                     bool in_turn)
{
    const Sandbox& sandbox = *confinement.sandbox;
    const Limits& limits = confinement.limits;
    const bool own = !confinement.compiling && !confinement.copies.empty();
    const std::vector<std::string>& view = confinement.compiling ? sandbox.compile_view
                                           : own                 ? sandbox.own_view
                                                                 : sandbox.view;
    std::vector<std::string> argv = {sandbox.bubblewrap};
    argv.insert(argv.end(), view.begin(), view.end());
    // Each copy is a file of the box's own, which bwrap writes from its descriptor: the
    // descriptors follow the status and the filter, in the order of the copies.
    for (std::size_t i = 0; i < confinement.copies.size(); i++)
        argv.insert(argv.end(), {"--perms", "0555", "--ro-bind-data",
                                 std::to_string(kFirstCopy + static_cast<int>(i)),
                                 confinement.copies[i].inside});
    for (const Bind& b : confinement.binds)
        argv.insert(argv.end(), {b.writable ? "--bind" : "--ro-bind", b.host, b.inside});
    if (!own)
        argv.insert(argv.end(), {"--ro-bind", sandbox.init, "/run/init"});
    // Nothing more is made at the top or in /dev, so they become read-only: neither is a tmpfs
    // with a bound of its own.
    argv.insert(argv.end(),
                {"--remount-ro", "/dev", "--remount-ro", "/", "--seccomp", "4", "--", "/run/init"});
    if (in_turn)
        argv.insert(argv.end(), {"--box-runs", counted ? "0" : "1", "--", program});
    else
        argv.insert(argv.end(),
                    {"--box-init", std::to_string(limits.wall.count()),
                     std::to_string(limits.cpu.count()), std::to_string(limits.memory),
                     std::to_string(limits.processes), std::to_string(limits.file_size),
                     std::to_string(limits.open_files), counted ? "0" : "1", "--", program});
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

} // namespace

void give_to_program(const Descriptor& fd, const Confinement* confinement)
{
    if (confinement != nullptr && confinement->uid != static_cast<uid_t>(-1))
        (void)!fchown(fd.get(), confinement->uid, confinement->gid);
}

void prepare_launch(Launch& launch, const std::string& program,
                    const std::vector<std::string>& args, const Confinement* confinement,
                    bool in_turn)
{
    Command& command = launch.command;
    if (confinement == nullptr)
    {
        command.argv.push_back(program);
        command.argv.insert(command.argv.end(), args.begin(), args.end());
        for (char** variable = environ; *variable != nullptr; variable++)
            command.env.emplace_back(*variable);
        return;
    }
    const Sandbox& sandbox = *confinement->sandbox;
    const bool counted = sandbox.cgroups != nullptr && sandbox.cgroups->version != 0;
    // The box's own copies are charged to its cgroup, which bounds them beside the program's
    // memory: the program may still hold its whole bound.
    std::size_t copied = 0;
    if (sandbox.boxed() && !hand_over_copies(launch, *confinement, copied))
        return;
    Limits limits = confinement->limits;
    if (counted)
        limits.memory += copied;
    // A run starts only once its whole bound fits in what the check may hold at once.
    if (sandbox.budget != nullptr)
        launch.memory = sandbox.budget->hold(
            limits.memory + (counted && sandbox.cgroups->tcp_apart ? kTcpBuffers : 0));
    if (counted)
    {
        launch.cgroup = std::make_unique<RunCgroup>(sandbox.cgroups, limits);
        if (!launch.cgroup->failure().empty())
        {
            launch.failure = launch.cgroup->failure();
            return;
        }
        command.cgroup_procs = launch.cgroup->procs();
    }
    const bool own_user = confinement->uid != static_cast<uid_t>(-1);
    command.uid = own_user ? confinement->uid : sandbox.uid;
    command.gid = own_user ? confinement->gid : sandbox.gid;
    command.enforcement = {!counted, !counted};
    command.env = {std::string("PATH=") + kBoxPath};
    if (!sandbox.boxed())
        launch_unboxed(launch, program, args, *confinement);
    else if (hand_over_descriptors(launch, sandbox, in_turn))
    {
        command.argv = box_command(*confinement, program, args, counted, in_turn);
        launch.depth = 2; // bwrap, then the box's first process, then the program
    }
}

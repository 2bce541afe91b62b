#include "box_description.hpp"

#include "units.hpp"

#include <unistd.h>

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
            "and nothing counts what a run used: one that its bound stopped ends as its "
            "program then ended (an exit status, a signal), never by what it wrote.");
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
        lines.push_back("view: fresh /proc, /dev, /tmp and /run (" + size_in_units(kBoxTmpfs) +
                        " each), /dev/shm (" + size_in_units(kBoxShm) +
                        "); a compiled program's box: copies of its own, made as it starts, of "
                        "the loader and the libraries it loads, and no folder of the machine's; "
                        "a compile's, an executable's or a script's handed in: /usr and the "
                        "system's links, read-only, with /etc/ld.so.* and /etc/alternatives, "
                        "shared with every such box; our programs, our cases and the folders "
                        "being checked out of sight, and every installed copy of ours, at any "
                        "depth");
        lines.push_back("namespaces: user, mount, process, network (none), IPC, UTS, cgroup; a "
                        "new session, so no terminal to type into");
        lines.push_back("capabilities: none (bubblewrap --cap-drop ALL)");
        lines.push_back("seccomp: refuses ptrace, process_vm_readv/writev, mount, unshare, "
                        "setns, new namespaces, keyctl, bpf, perf_event_open, io_uring, "
                        "modules, the clock, System V and POSIX IPC, inode flags, every socket but "
                        "a unix one and the like (libseccomp); and what carries messages between "
                        "boxes: dropping a file's cached pages or asking which are cached, file "
                        "locks, leases and watches");
        lines.push_back("runs in turn: a program's shorter cases share a box, up to " +
                        std::to_string(kRunsInABox) +
                        ", each a fresh child of the box's first process; between two, every "
                        "process of "
                        "the box is killed and /tmp, /run and /dev/shm are put back as they were "
                        "made, inode flags too. A run that a bound ends, or a box that cannot be "
                        "put back, ends "
                        "the box; a case that takes seconds has one of its own, and a hidden "
                        "case shares one with hidden cases alone. Every hidden case and "
                        "dialogue starts once every visible one of the check, and every "
                        "compile, has ended");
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

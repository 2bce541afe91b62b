#include "box_probe.hpp"

#include "paths.hpp"
#include "run_program.hpp"

#include <filesystem>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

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

// What to do about a box that bubblewrap could not start, by what it said: a new /proc refused
// means its user namespace was made, and the machine is a container whose own /proc has parts
// covered, where the kernel lets no other /proc be mounted.
std::string hint_for(const std::string& said)
{
    if (said.find("mount proc") != std::string::npos)
        return " (no new /proc may be mounted in this container, whose own /proc has parts "
               "covered over: run the container privileged, or with its /proc left whole)";
    if (said.find("namespace") != std::string::npos || said.find("uid map") != std::string::npos)
        return " (unprivileged user namespaces must be enabled: sysctl "
               "kernel.unprivileged_userns_clone=1, or user.max_user_namespaces)";
    return "";
}

} // namespace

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
                          hint_for(said);
    }
    return sandbox;
}

#include "seccomp_filter.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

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
    // Memory that belongs to no process, beyond the box's tmpfs; and what would outlive every
    // process of a box kept for runs in turn, and reach the next run.
    "memfd_create", "memfd_secret", "shmget", "shmat", "shmctl", "msgget", "msgsnd", "msgrcv",
    "msgctl", "semget", "semop", "semtimedop", "semctl", "mq_open", "mq_unlink", "mq_timedsend",
    "mq_timedreceive", "mq_notify", "mq_getsetattr",
    // What the page cache holds of a file, which every box that can read the file shares, even
    // one after another: a run that drops a file's cached pages (fadvise64's DONTNEED needs only a
    // descriptor open to read; coreutils' hints through it are advice, and their refusal ignored)
    // and then reads some, or brings pages in, writes what another run can read back by asking
    // which pages are cached (mincore, cachestat). No exercise asks the kernel about its cache.
    "fadvise64", "readahead", "mincore", "cachestat", "remap_file_pages",
    // Locks and watches on a file or folder that two boxes can reach, which the other sees at
    // once: flock's locks, and inotify's watches (fanotify's are refused above).
    "flock", "inotify_init", "inotify_init1", "inotify_add_watch"};

} // namespace

std::string seccomp_filter()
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
    // A read or write that fails, rather than waits, where the pages are not cached: it tells which
    // are. Refused on the flag alone; preadv2 and pwritev2 without it read and write as ever.
    for (const int call : {SCMP_SYS(preadv2), SCMP_SYS(pwritev2)})
        made = made && refuse_when(call, EPERM, 5, RWF_NOWAIT, RWF_NOWAIT);
    // fcntl's record locks, open file description locks, leases and folder notices, as flock's
    // and inotify's above; its other commands (descriptors' flags, duplicates) are every
    // program's.
    for (const scmp_datum_t command : {F_GETLK, F_SETLK, F_SETLKW, F_OFD_GETLK, F_OFD_SETLK,
                                       F_OFD_SETLKW, F_SETLEASE, F_GETLEASE, F_NOTIFY})
        made = made && refuse_when(SCMP_SYS(fcntl), EPERM, 1, 0xffffffffUL, command);
    // Typing into a terminal, and its console commands.
    for (const scmp_datum_t request : {TIOCSTI, TIOCLINUX})
        made = made && refuse_when(SCMP_SYS(ioctl), EPERM, 1, 0xffffffffUL, request);
    // Inode flags (+A, +d and the like), which no exercise sets: a kept box sets its folders'
    // flags back between two runs, and a program may not set any. file_setattr sets them by
    // path; the library is older than the call, which is known here by its number alone, the
    // same on every architecture but alpha.
    for (const scmp_datum_t request :
         {scmp_datum_t{FS_IOC_SETFLAGS}, scmp_datum_t{FS_IOC32_SETFLAGS},
          scmp_datum_t{FS_IOC_FSSETXATTR}})
        made = made && refuse_when(SCMP_SYS(ioctl), EPERM, 1, 0xffffffffUL, request);
    const int file_setattr = 469;
    made = made && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), file_setattr, 0) == 0;
    // The network, which no exercise needs: a socket of any family but AF_UNIX, refused as a
    // kernel built without the family refuses it. The box's loopback then carries nothing, and
    // what it counts never moves from run to run of a kept box.
    scmp_arg_cmp unix_only = {};
    unix_only.arg = 0;
    unix_only.op = SCMP_CMP_NE;
    unix_only.datum_a = AF_UNIX;
    made = made && seccomp_rule_add_array(filter, SCMP_ACT_ERRNO(EAFNOSUPPORT), SCMP_SYS(socket), 1,
                                          &unix_only) == 0;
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

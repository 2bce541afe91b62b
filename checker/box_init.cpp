// The first process of every box: an executable of its own, small and linked with nothing but
// the C library, so that a run pays no loader's work for it before the program starts.
//
//   box-init --box-init WALL CPU MEMORY PROCESSES FILE_SIZE OPEN_FILES RLIMITS_ONLY -- PROGRAM ARGS
//
// Sets the run's limits inside the box's own user namespace, starts the program, reaps every
// process left to it and reports how the program ended on descriptor 3, which the program
// cannot reach: "start\n" once the program is started, then "exit N cpu MS\n" or
// "signal N cpu MS\n".
#include "process.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

long number(const char* text)
{
    return std::strtol(text, nullptr, 10);
}

// The box's first process ends by the call itself, which the compiler does not know for one
// that never returns: built with a sanitizer, such a call first looks for this process's stack,
// and where it cannot find it says so on the program's standard error.
void end_with(int code)
{
    while (true)
        syscall(SYS_exit_group, code);
}

// The child that becomes the program: its bounds, its score for the memory killer, and no
// descriptor of ours beyond its three streams.
void start_program(const Limits& limits, bool rlimits_only, char** program)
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
    execv(program[0], program);
    static const char kCannotStart[] = "cannot start the program\n";
    (void)!write(STDERR_FILENO, kCannotStart, sizeof kCannotStart - 1);
    end_with(127);
}

// As the first process of the box, every orphan comes here to be reaped; returns once the
// program itself has ended, with its status and its usage.
int reap_until(pid_t program, rusage& usage)
{
    while (true)
    {
        int status = 0;
        const pid_t pid = wait4(-1, &status, 0, &usage);
        if (pid == program)
            return status;
        if (pid < 0 && errno != EINTR)
            end_with(127);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // [self, --box-init, wall, cpu, memory, processes, file size, open files, rlimits only, --,
    //  program, args]
    if (argc < 11 || std::strcmp(argv[1], "--box-init") != 0 || std::strcmp(argv[9], "--") != 0)
        return 127;
    Limits limits;
    limits.wall = std::chrono::milliseconds(number(argv[2]));
    limits.cpu = std::chrono::seconds(number(argv[3]));
    limits.memory = static_cast<std::size_t>(std::strtoull(argv[4], nullptr, 10));
    limits.processes = static_cast<unsigned>(number(argv[5]));
    limits.file_size = static_cast<std::size_t>(std::strtoull(argv[6], nullptr, 10));
    limits.open_files = static_cast<unsigned>(number(argv[7]));
    const bool rlimits_only = std::strcmp(argv[8], "1") == 0;
    // The program may not read or write this process, which holds the report of its end.
    prctl(PR_SET_DUMPABLE, 0);
    fcntl(3, F_SETFD, FD_CLOEXEC);
    const pid_t program = fork();
    if (program == 0)
        start_program(limits, rlimits_only, argv + 10);
    if (program < 0)
        end_with(127);
    // The run's clock starts now, not when its box began to be made.
    (void)!write(3, "start\n", 6);
    rusage usage{};
    const int status = reap_until(program, usage);
    const long long cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000LL +
                          (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    char line[64];
    const int length =
        WIFSIGNALED(status)
            ? std::snprintf(line, sizeof line, "signal %d cpu %lld\n", WTERMSIG(status), cpu)
            : std::snprintf(line, sizeof line, "exit %d cpu %lld\n",
                            WIFEXITED(status) ? WEXITSTATUS(status) : -1, cpu);
    if (length > 0)
        (void)!write(3, line, static_cast<std::size_t>(length));
    // Whatever the program left behind ends with this process, the box's first.
    end_with(0);
    return 0;
}

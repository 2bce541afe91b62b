#include "box_init.hpp"

#include "process.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <linux/close_range.h>
#include <string>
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

// The first process of every box: an executable of its own, small and linked with nothing but
// the C library, so that a run pays no loader's work for it before the program starts.
//
//   box-init --box-init WALL CPU MEMORY PROCESSES FILE_SIZE OPEN_FILES RLIMITS_ONLY -- PROGRAM ARGS
//
// Sets the run's limits inside the box's own user namespace, starts the program, reaps every
// process left to it and reports how the program ended on descriptor 3, which the program
// cannot reach: "start\n" once the program is started, then "exit N cpu MS\n" or
// "signal N cpu MS\n".
//
//   box-init --box-runs RLIMITS_ONLY -- PROGRAM ARGS
//
// Keeps the box for one run after another of the same program. Descriptor 3 is then a socket of
// messages: each run is asked for by "WALL CPU MEMORY PROCESSES FILE_SIZE OPEN_FILES" with the
// run's three streams, and answered as above. Between two runs every process of the box is
// killed and its writable folders are put back as they were when the box was made; then
// "ready\n" says that the next run may come, or "spoiled\n" that the box could not be put back
// (a run changed what this process hands on to the next, or left a connection in the box's
// network) and ends. Each run has a session of its own. "ready\n" is said once before the first run
// as well.
#include "box_reset.hpp"
#include "process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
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
[[noreturn]] void end_with(int code)
{
    while (true)
        syscall(SYS_exit_group, code);
}

// The child that becomes the program: its bounds, its score for the memory killer, and no
// descriptor of ours beyond its three streams.
[[noreturn]] void start_program(const Limits& limits, bool rlimits_only, char** program)
{
    // Set here, inside the box's own user namespace, the process bound counts this run's
    // processes alone.
    apply_limits(limits, {rlimits_only, rlimits_only});
    // The program, not this process, is the one the memory bound's killer should choose. Its
    // own /proc files are its own again only once it may be read: no other process of the box
    // is left to read it before it becomes the program, which it would be at exec anyway.
    prctl(PR_SET_DUMPABLE, 1);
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

// The bounds as the checker writes them: WALL CPU MEMORY PROCESSES FILE_SIZE OPEN_FILES.
Limits limits_of(char* const* words)
{
    Limits limits;
    limits.wall = std::chrono::milliseconds(number(words[0]));
    limits.cpu = std::chrono::seconds(number(words[1]));
    limits.memory = static_cast<std::size_t>(std::strtoull(words[2], nullptr, 10));
    limits.processes = static_cast<unsigned>(number(words[3]));
    limits.file_size = static_cast<std::size_t>(std::strtoull(words[4], nullptr, 10));
    limits.open_files = static_cast<unsigned>(number(words[5]));
    return limits;
}

void say(const char* words)
{
    (void)!send(3, words, std::strlen(words), MSG_NOSIGNAL);
}

// "exit N cpu MS\n" or "signal N cpu MS\n": how the program ended, and its CPU time. Returns
// the line's length.
std::size_t end_line(char (&line)[64], int status, const rusage& usage)
{
    const long long cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000LL +
                          (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    const int length =
        WIFSIGNALED(status)
            ? std::snprintf(line, sizeof line, "signal %d cpu %lld\n", WTERMSIG(status), cpu)
            : std::snprintf(line, sizeof line, "exit %d cpu %lld\n",
                            WIFEXITED(status) ? WEXITSTATUS(status) : -1, cpu);
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}

// One run, and the box ends with it.
[[noreturn]] void run_once(char** argv)
{
    const Limits limits = limits_of(argv + 2);
    const bool rlimits_only = std::strcmp(argv[8], "1") == 0;
    const pid_t program = fork();
    if (program == 0)
        start_program(limits, rlimits_only, argv + 10);
    if (program < 0)
        end_with(127);
    // The run's clock starts now, not when its box began to be made.
    (void)!write(3, "start\n", 6);
    rusage usage{};
    const int status = reap_until(program, usage);
    char line[64];
    (void)!write(3, line, end_line(line, status, usage));
    // Whatever the program left behind ends with this process, the box's first.
    end_with(0);
}

// Every process of the box but this one is killed, and reaped.
void end_the_rest()
{
    while (kill(-1, SIGKILL) == 0)
        while (waitpid(-1, nullptr, WNOHANG) > 0)
        {
        }
    while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR)
    {
    }
}

// One run's bounds and streams, as the checker sends them; false at the end of the socket.
bool next_run(Limits& limits, int (&streams)[3])
{
    char words[256] = {};
    alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))] = {};
    iovec io = {words, sizeof words - 1};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(3, &message, MSG_CMSG_CLOEXEC);
    const cmsghdr* fds = CMSG_FIRSTHDR(&message);
    if (got <= 0 || fds == nullptr || fds->cmsg_type != SCM_RIGHTS ||
        fds->cmsg_len != CMSG_LEN(3 * sizeof(int)))
        return false;
    std::memcpy(streams, CMSG_DATA(fds), 3 * sizeof(int));
    char* word[6] = {};
    char* rest = words;
    for (char*& w : word)
        if ((w = strsep(&rest, " ")) == nullptr)
            return false;
    limits = limits_of(word);
    return true;
}

// The box as it was made: too large for the stack of a process this small.
MadeBox made;

// Runs after runs, each as a child of its own with its own streams and bounds, until the
// checker closes the socket.
[[noreturn]] void run_in_turn(bool rlimits_only, char** program)
{
    // Received streams must never take the numbers of the program's own.
    for (int fd = 0; fd < 3; fd++)
        if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDWR | O_CLOEXEC) != fd)
            end_with(127);
    char folder[128];
    if (getcwd(folder, sizeof folder) == nullptr)
        end_with(127);
    if (!note_box(made))
    {
        say("spoiled\n");
        end_with(0);
    }
    say("ready\n");
    Limits limits;
    int streams[3];
    while (next_run(limits, streams))
    {
        const pid_t child = fork();
        if (child == 0)
        {
            for (int fd = 0; fd < 3; fd++)
                dup2(streams[fd], fd);
            // A session of its own, and with it a share of the processors of its own.
            if (chdir(folder) != 0 || setsid() < 0)
                end_with(127);
            start_program(limits, rlimits_only, program);
        }
        for (const int fd : streams)
            close(fd);
        if (child < 0)
            end_with(127);
        say("start\n");
        rusage usage{};
        const int status = reap_until(child, usage);
        end_the_rest();
        char line[64];
        (void)!send(3, line, end_line(line, status, usage), MSG_NOSIGNAL);
        if (!put_back(made))
        {
            say("spoiled\n");
            end_with(0);
        }
        say("ready\n");
    }
    end_with(0);
}

} // namespace

int main(int argc, char** argv)
{
    // The program may not read or write this process, which holds the report of its end.
    prctl(PR_SET_DUMPABLE, 0);
    fcntl(3, F_SETFD, FD_CLOEXEC);
    // [self, --box-init, wall, cpu, memory, processes, file size, open files, rlimits only, --,
    //  program, args]
    if (argc >= 11 && std::strcmp(argv[1], "--box-init") == 0 && std::strcmp(argv[9], "--") == 0)
        run_once(argv);
    // [self, --box-runs, rlimits only, --, program, args]
    if (argc >= 5 && std::strcmp(argv[1], "--box-runs") == 0 && std::strcmp(argv[3], "--") == 0)
        run_in_turn(std::strcmp(argv[2], "1") == 0, argv + 4);
    return 127;
}

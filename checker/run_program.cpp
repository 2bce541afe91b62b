#include "run_program.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

struct Pipe
{
    int read_end = -1;
    int write_end = -1;
};

bool open_pipe(Pipe& p)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    p.read_end = fds[0];
    p.write_end = fds[1];
    return true;
}

void close_fd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Appends what is available on `fd`, keeping at most `keep` bytes of it; closes `fd` at end of
// file.
void drain(int& fd, std::string& into, std::size_t& size, std::size_t keep)
{
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0)
    {
        const auto got = static_cast<std::size_t>(n);
        if (into.size() < keep)
            into.append(buffer, std::min(got, keep - into.size()));
        size += got;
    }
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        close_fd(fd);
}

int milliseconds_left(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool ended(pid_t pid)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

} // namespace

bool wait_until(pid_t pid, std::chrono::steady_clock::time_point deadline)
{
    while (!ended(pid))
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        usleep(1000);
    }
    return true;
}

int stop_and_reap(pid_t pid)
{
    // The group outlives its leader only while the leader is not reaped, so no other group
    // can have taken its number yet.
    kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    return status;
}

void record_status(RunResult& result, int wait_status, const std::string& box_status, bool boxed)
{
    if (boxed)
    {
        const int code = parse_box_status(box_status).exit_code;
        if (code < 0)
            result.failure = "the box did not start the program";
        else if (code > 128 && code < 128 + NSIG)
            result.signal = code - 128;
        else
            result.exit_status = code;
        return;
    }
    if (WIFEXITED(wait_status))
        result.exit_status = WEXITSTATUS(wait_status);
    else if (WIFSIGNALED(wait_status))
        result.signal = WTERMSIG(wait_status);
}

RunResult run_program(const std::string& path, const std::string& input, const RunOptions& options)
{
    RunResult result;
    Launch launch = prepare_launch(path, options.args, options.confinement);
    if (!launch.failure.empty())
    {
        result.failure = launch.failure;
        return result;
    }
    // Everything the child needs is made before fork: between fork and exec only
    // async-signal-safe calls are allowed, since other threads may hold locks.
    std::vector<char*> argv = c_strings(launch.argv);
    std::vector<char*> env = c_strings(launch.env);
    Pipe in, out, err, status;
    if (!open_pipe(in) || !open_pipe(out) || !open_pipe(err) ||
        (launch.status_pipe && !open_pipe(status)))
    {
        result.failure = "cannot create pipes";
        return result;
    }
    const pid_t pid = fork();
    if (pid == 0)
    {
        move_fd(in.read_end, STDIN_FILENO);
        move_fd(out.write_end, STDOUT_FILENO);
        move_fd(err.write_end, STDERR_FILENO);
        if (launch.status_pipe)
            move_fd(status.write_end, 3);
        setsid();
        exec_launch(launch, argv.data(), env.data(), options.confinement);
    }
    close_fd(in.read_end);
    close_fd(out.write_end);
    close_fd(err.write_end);
    close_fd(status.write_end);
    if (pid < 0)
    {
        close_fd(in.write_end);
        close_fd(out.read_end);
        close_fd(err.read_end);
        close_fd(status.read_end);
        remove_private_folder(launch.private_folder);
        result.failure = "cannot fork";
        return result;
    }
    std::signal(SIGPIPE, SIG_IGN); // a program that stops reading early must not stop us
    fcntl(in.write_end, F_SETFL, O_NONBLOCK);

    const auto deadline = std::chrono::steady_clock::now() + options.time_bound;
    std::size_t written = 0;
    std::string box_status;
    std::size_t box_status_size = 0;
    if (input.empty())
        close_fd(in.write_end);
    // Once the program has ended, what it left behind in its group is stopped, and what is
    // still in the pipes is read for a short while more.
    auto linger = std::chrono::steady_clock::time_point::max();
    while (out.read_end >= 0 || err.read_end >= 0 || status.read_end >= 0)
    {
        if (linger == std::chrono::steady_clock::time_point::max() && ended(pid))
        {
            kill(-pid, SIGKILL);
            linger = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        }
        const auto until = std::min(deadline, linger);
        pollfd fds[4] = {{out.read_end, POLLIN, 0},
                         {err.read_end, POLLIN, 0},
                         {status.read_end, POLLIN, 0},
                         {in.write_end, POLLOUT, 0}};
        const int ready = poll(fds, 4, std::min(milliseconds_left(until), 20));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0 && std::chrono::steady_clock::now() >= until)
        {
            result.timed_out = until == deadline;
            break;
        }
        if (fds[0].revents != 0)
            drain(out.read_end, result.out, result.out_size, options.keep);
        if (fds[1].revents != 0)
            drain(err.read_end, result.err, result.err_size, options.keep);
        if (fds[2].revents != 0)
            drain(status.read_end, box_status, box_status_size, 4096);
        if (fds[3].revents != 0)
        {
            const ssize_t n = write(in.write_end, input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size())
                close_fd(in.write_end); // all given, or the program closed its input
        }
        if (result.out_size > kOutputBound || result.err_size > kOutputBound)
        {
            result.too_much_output = true;
            break;
        }
    }
    close_fd(in.write_end);
    close_fd(out.read_end);
    close_fd(err.read_end);
    close_fd(status.read_end);

    // The outputs are closed; the program may still be running (or hung with them closed).
    if (!result.timed_out && !result.too_much_output && !wait_until(pid, deadline))
        result.timed_out = true;
    const int wait_status = stop_and_reap(pid);
    remove_private_folder(launch.private_folder);
    if (!result.timed_out && !result.too_much_output)
        record_status(result, wait_status, box_status, launch.status_pipe);
    return result;
}

/*
 * Starts a program in a child process with its three standard streams on pipes, and collects its
 * output and how it ended. The parent feeds the input and reads both outputs in one poll loop,
 * because waiting on one pipe while the program is blocked on another would stop both. One
 * deadline, set after the fork, bounds the loop and the wait for the process that follows it. A
 * run past the deadline or the output bound is killed and then reaped.
 */
#include "run_program.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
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
    // O_CLOEXEC drops the child's copies of the pipe ends at execv; a program that kept the write
    // end of its own input would never read end of input. The copies that dup2 makes do not carry
    // the flag, so descriptors 0 to 2 stay open.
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

[[noreturn]] void exec_child(const std::string& path, const std::vector<std::string>& args,
                             const Pipe& in, const Pipe& out, const Pipe& err)
{
    dup2(in.read_end, STDIN_FILENO);
    dup2(out.write_end, STDOUT_FILENO);
    dup2(err.write_end, STDERR_FILENO);
    std::signal(SIGPIPE, SIG_DFL); // the parent ignores it; the program must not inherit that
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    // Reached when execv fails. Standard error is the pipe by now, so the message ends up in the
    // run's `err`, with exit status 127 and `failure` empty. _exit leaves the stdio buffers copied
    // from the parent unflushed.
    const std::string message = "cannot start " + path + ": " + std::strerror(errno) + "\n";
    (void)!write(STDERR_FILENO, message.data(), message.size());
    _exit(127);
}

// Reads what is available on `fd` into `into`; closes `fd` at end of file.
void drain(int& fd, std::string& into)
{
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0)
        into.append(buffer, static_cast<std::size_t>(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        close_fd(fd);
}

int milliseconds_left(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Clamped at 0, since poll takes a negative timeout as no limit at all.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

bool wait_until(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status)
{
    while (true)
    {
        const pid_t reaped = waitpid(pid, &status, WNOHANG);
        if (reaped == pid)
            return true;
        if ((reaped < 0 && errno != EINTR) || std::chrono::steady_clock::now() >= deadline)
            return false;
        usleep(1000);
    }
}

std::string programs_folder()
{
    const char* other = std::getenv("EXERCISES_DIR");
    return other != nullptr && *other != '\0' ? other : EXERCISE_BIN_DIR;
}

std::string program_path(const std::string& program)
{
    return programs_folder() + "/" + program;
}

RunResult run_program(const std::string& path, const std::string& input,
                      const std::vector<std::string>& args, std::chrono::milliseconds time_bound)
{
    RunResult result;
    std::signal(SIGPIPE, SIG_IGN); // a program that stops reading early must not kill the test
    Pipe in, out, err;
    if (!open_pipe(in) || !open_pipe(out) || !open_pipe(err))
    {
        result.failure = "cannot create pipes";
        return result;
    }
    const pid_t pid = fork();
    if (pid < 0)
    {
        result.failure = "cannot fork";
        return result;
    }
    if (pid == 0)
        exec_child(path, args, in, out, err);

    // If the parent kept a write end of the outputs, drain would not meet end of file and the loop
    // would run to the deadline.
    close_fd(in.read_end);
    close_fd(out.write_end);
    close_fd(err.write_end);
    // poll promises room for some bytes, not for the whole input; a blocking write could stall
    // while the program waits for its output to be read.
    fcntl(in.write_end, F_SETFL, O_NONBLOCK);

    const auto deadline = std::chrono::steady_clock::now() + time_bound;
    std::size_t written = 0;
    if (input.empty())
        close_fd(in.write_end);
    while (out.read_end >= 0 || err.read_end >= 0)
    {
        pollfd fds[3] = {
            {out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0}, {in.write_end, POLLOUT, 0}};
        const int ready = poll(fds, 3, milliseconds_left(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
        {
            result.timed_out = true;
            break;
        }
        // Any event counts, not POLLIN alone: a closed pipe with nothing left to read reports
        // POLLHUP, and drain must run to see the end.
        if (fds[0].revents != 0)
            drain(out.read_end, result.out);
        if (fds[1].revents != 0)
            drain(err.read_end, result.err);
        if (fds[2].revents != 0)
        {
            const ssize_t n = write(in.write_end, input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size())
                close_fd(in.write_end); // all given, or the program closed its input
        }
        if (result.out.size() > kOutputBound || result.err.size() > kOutputBound)
        {
            result.too_much_output = true;
            break;
        }
    }
    close_fd(in.write_end);
    close_fd(out.read_end);
    close_fd(err.read_end);

    // Both outputs are closed; the program may still be running (or hung with them closed).
    int status = 0;
    if (result.timed_out || result.too_much_output || !wait_until(pid, deadline, status))
    {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        if (!result.timed_out && !result.too_much_output)
        {
            // wait_until gave up either at the deadline or because waitpid failed; the time left
            // tells which.
            if (milliseconds_left(deadline) == 0)
                result.timed_out = true;
            else
                result.failure = "cannot wait for the program";
        }
        return result;
    }
    if (WIFEXITED(status))
        result.exit_status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

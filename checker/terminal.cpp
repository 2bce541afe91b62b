#include "terminal.hpp"

#include "run_program.hpp"

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

// A program that prints nothing more costs only this settling time.
constexpr int kSettleMilliseconds = 150;

// The process state and parent of `pid`, from /proc.
bool process_state(pid_t pid, char& state, long& parent)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state and the parent follow the command name, which stands in parentheses.
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size())
        return false;
    state = line[close + 2];
    parent = std::strtol(line.c_str() + close + 3, nullptr, 10);
    return true;
}

} // namespace

Terminal::Terminal(const std::string& path, const Confinement* confinement,
                   std::chrono::milliseconds answer_bound)
    : answer_bound_(answer_bound)
{
    Launch launch = prepare_launch(path, {}, confinement);
    if (!launch.failure.empty())
    {
        failure_ = launch.failure;
        return;
    }
    std::vector<char*> argv = c_strings(launch.argv);
    std::vector<char*> env = c_strings(launch.env);
    // Both ends are closed on exec, so no other program started meanwhile can hold them.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    int slave = -1;
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0 ||
        (slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0)
    {
        failure_ = "cannot open a pseudo-terminal";
        return;
    }
    int status_pipe[2] = {-1, -1};
    if (launch.status_pipe && pipe2(status_pipe, O_CLOEXEC) != 0)
    {
        close(slave);
        failure_ = "cannot create a pipe";
        return;
    }
    pid_ = fork();
    if (pid_ == 0)
    {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        move_fd(slave, STDIN_FILENO);
        move_fd(slave, STDOUT_FILENO);
        move_fd(slave, STDERR_FILENO);
        if (launch.status_pipe)
            move_fd(status_pipe[1], 3);
        exec_launch(launch, argv.data(), env.data(), confinement);
    }
    close(slave);
    if (status_pipe[1] >= 0)
        close(status_pipe[1]);
    status_ = status_pipe[0];
    if (pid_ < 0)
        failure_ = "cannot fork";
    private_folder_ = launch.private_folder;
}

Terminal::~Terminal()
{
    if (pid_ > 0 && !ended_)
        stop_and_reap(pid_);
    if (master_ >= 0)
        close(master_);
    if (status_ >= 0)
        close(status_);
    remove_private_folder(private_folder_);
}

const std::string& Terminal::failure() const
{
    return failure_;
}

std::string Terminal::screen(std::size_t expected_size, std::size_t keep)
{
    std::string shown;
    if (!failure_.empty())
        return shown;
    const auto deadline = std::chrono::steady_clock::now() + answer_bound_;
    while (true)
    {
        const bool settling = shown.size() >= expected_size;
        int wait = kSettleMilliseconds;
        if (!settling)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        pollfd fd = {master_, POLLIN, 0};
        if (poll(&fd, 1, wait) <= 0)
        {
            if (settling || std::chrono::steady_clock::now() >= deadline)
                return shown;
            continue;
        }
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) // the program has ended and the terminal is closed
            return shown;
        if (shown.size() < keep)
            shown.append(buffer, std::min(static_cast<std::size_t>(n), keep - shown.size()));
        else if (std::chrono::steady_clock::now() >= deadline)
            return shown; // a flood: what is kept is enough to show that it differs
    }
}

void Terminal::type(const std::string& keys)
{
    if (failure_.empty())
        (void)!write(master_, keys.data(), keys.size());
}

pid_t Terminal::program_pid()
{
    if (status_ < 0)
        return pid_;
    // Inside a box the program is the child of the box's first process, whose pid bwrap
    // reports on its status pipe.
    long box = parse_box_status(box_status_).child_pid;
    while (box < 0)
    {
        pollfd fd = {status_, POLLIN, 0};
        char buffer[512];
        ssize_t n = 0;
        if (poll(&fd, 1, static_cast<int>(answer_bound_.count())) <= 0 ||
            (n = read(status_, buffer, sizeof buffer)) <= 0)
            return -1;
        box_status_.append(buffer, static_cast<std::size_t>(n));
        box = parse_box_status(box_status_).child_pid;
    }
    DIR* proc = opendir("/proc");
    pid_t found = -1;
    while (dirent* entry = proc != nullptr ? readdir(proc) : nullptr)
    {
        const long pid = std::strtol(entry->d_name, nullptr, 10);
        char state = 0;
        long parent = 0;
        if (pid > 0 && process_state(static_cast<pid_t>(pid), state, parent) && parent == box)
        {
            found = static_cast<pid_t>(pid);
            break;
        }
    }
    if (proc != nullptr)
        closedir(proc);
    return found;
}

bool Terminal::waiting()
{
    if (!failure_.empty())
        return false;
    // A program that has just printed may need a moment to reach its read.
    const auto deadline = std::chrono::steady_clock::now() + answer_bound_;
    while (true)
    {
        const pid_t pid = program_pid();
        char state = 0;
        long parent = 0;
        if (pid > 0 && process_state(pid, state, parent) && state == 'S')
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int Terminal::exit_status()
{
    if (!failure_.empty() || ended_)
        return -1;
    if (!wait_until(pid_, std::chrono::steady_clock::now() + answer_bound_))
        return -1;
    const int status = stop_and_reap(pid_);
    ended_ = true;
    RunResult result;
    if (status_ >= 0)
    {
        char buffer[512];
        ssize_t n = 0;
        pollfd fd = {status_, POLLIN, 0};
        while (poll(&fd, 1, 200) > 0 && (n = read(status_, buffer, sizeof buffer)) > 0)
            box_status_.append(buffer, static_cast<std::size_t>(n));
    }
    record_status(result, status, box_status_, status_ >= 0);
    return result.signal != 0 ? 128 + result.signal : result.exit_status;
}

std::string on_terminal(const std::string& bytes)
{
    std::string shown;
    for (const char ch : bytes)
    {
        if (ch == '\n')
            shown += '\r';
        shown += ch;
    }
    return shown;
}

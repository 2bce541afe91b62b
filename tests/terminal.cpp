#include "terminal.hpp"

#include "run_program.hpp"

#include <chrono>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

// Long enough for a program under the sanitizers to answer; a program that prints nothing
// more costs only the settling time.
constexpr auto kAnswerBound = std::chrono::seconds(5);
constexpr int kSettleMilliseconds = 150;

} // namespace

Terminal::Terminal(const std::string& path)
{
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0)
    {
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
}

Terminal::~Terminal()
{
    if (pid_ > 0 && !ended_)
    {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0)
        close(master_);
}

std::string Terminal::screen(std::size_t expected_size)
{
    std::string shown;
    if (master_ < 0)
        return shown;
    const auto deadline = std::chrono::steady_clock::now() + kAnswerBound;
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
        shown.append(buffer, static_cast<std::size_t>(n));
    }
}

void Terminal::type(const std::string& keys)
{
    if (master_ >= 0)
        (void)!write(master_, keys.data(), keys.size());
}

bool Terminal::waiting()
{
    // A program that has just printed may need a moment to reach its read.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (true)
    {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The state follows the command name, which stands in parentheses.
        const auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S')
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int Terminal::exit_status()
{
    int status = 0;
    ended_ = wait_until(pid_, std::chrono::steady_clock::now() + kAnswerBound, status);
    return ended_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

#include "terminal.hpp"

#include "run_program.hpp"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace
{

// A program that prints nothing more costs only this settling time.
constexpr int kSettleMilliseconds = 150;

// The process state of `pid`, from /proc: 'S' while it sleeps, waiting.
char process_state(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state follows the command name, which stands in parentheses.
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '\0' : line[close + 2];
}

// The first child of `pid`, or -1.
pid_t first_child(pid_t pid)
{
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                           "/children");
    long child = -1;
    if (!(children >> child))
        return -1;
    return static_cast<pid_t>(child);
}

} // namespace

Terminal::Terminal(const std::string& path, const Confinement* confinement,
                   std::chrono::milliseconds answer_bound, bool error_apart)
    : answer_bound_(answer_bound), confinement_(confinement), run_(path, {}, confinement)
{
    failure_ = run_.failure();
    if (!failure_.empty() || !start(confinement, error_apart))
        return;
    // The dialogue's time starts when its program does, as a run's.
    if (run_.boxed() && !run_.wait_started(std::chrono::steady_clock::now() + kBoxStart))
        failure_ =
            run_.wait_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(200))
                ? "the box did not start"
                : "the box did not start its program within " + std::to_string(kBoxStart.count()) +
                      " s";
}

bool Terminal::start(const Confinement* confinement, bool error_apart)
{
    // Both ends are closed on exec, so no other program started meanwhile can hold them.
    master_.take(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    char name[128];
    Descriptor slave;
    if (master_.valid() && grantpt(master_.get()) == 0 && unlockpt(master_.get()) == 0 &&
        ptsname_r(master_.get(), name, sizeof name) == 0)
        slave.take(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave.valid())
    {
        failure_ = "cannot open a pseudo-terminal";
        return false;
    }
    give_to_program(slave, confinement);
    // Standard error apart: a pipe that never blocks the program, read once the dialogue ends.
    Descriptor error_write;
    if (error_apart && open_pipe(error_, error_write))
    {
        fcntl(error_write.get(), F_SETFL, O_NONBLOCK);
        give_to_program(error_write, confinement);
        fcntl(error_.get(), F_SETFL, O_NONBLOCK);
    }
    else if (error_apart)
    {
        failure_ = "cannot make a pipe for standard error";
        return false;
    }
    Command& command = run_.command();
    command.fds.insert(
        command.fds.end(),
        {{slave.get(), 0}, {slave.get(), 1}, {error_apart ? error_write.get() : slave.get(), 2}});
    // The line discipline sends the signal characters, which the program may set, to the
    // terminal's foreground group: in a box nothing takes the terminal for its own, so that
    // none of them reaches bwrap, outside the box. Without one, the program is that group.
    command.terminal = run_.depth() == 0;
    if (!run_.start())
        failure_ = run_.failure();
    return failure_.empty();
}

std::string Terminal::error_output(std::size_t keep, std::size_t& size)
{
    std::string kept;
    char buffer[4096];
    ssize_t got = 0;
    while (error_.valid() && (got = read(error_.get(), buffer, sizeof buffer)) > 0)
    {
        const auto n = static_cast<std::size_t>(got);
        kept.append(buffer, std::min(n, keep - std::min(keep, kept.size())));
        size += n;
    }
    return kept;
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
    using std::chrono::steady_clock;
    const auto deadline = steady_clock::now() + answer_bound_;
    const auto settle = std::chrono::milliseconds(kSettleMilliseconds);
    // Once the screen is as long as expected, what follows is read while it keeps coming, each
    // byte within the settling time of the last, but never past the bound: a program that
    // prints a byte now and then cannot hold the dialogue longer.
    auto end = deadline;
    bool settling = false;
    while (true)
    {
        if (!settling && shown.size() >= expected_size)
        {
            settling = true;
            end = std::max(deadline, steady_clock::now() + settle);
        }
        const auto now = steady_clock::now();
        const auto until = settling ? std::min(end, now + settle) : deadline;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
        pollfd fd = {master_.get(), POLLIN, 0};
        if (poll(&fd, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0) <= 0)
        {
            if (settling || steady_clock::now() >= deadline)
                return shown;
            continue;
        }
        char buffer[4096];
        const ssize_t n = read(master_.get(), buffer, sizeof buffer);
        if (n <= 0) // the program has ended and the terminal is closed
            return shown;
        if (shown.size() < keep)
            shown.append(buffer, std::min(static_cast<std::size_t>(n), keep - shown.size()));
        // A flood, too, ends there: what is kept is enough to show that it differs.
        if (settling && steady_clock::now() >= end)
            return shown;
    }
}

void Terminal::type(const std::string& keys)
{
    if (failure_.empty())
        (void)!write(master_.get(), keys.data(), keys.size());
}

pid_t Terminal::program_pid() const
{
    // In a box the program runs below bwrap and the box's first process.
    pid_t pid = run_.pid();
    for (int level = 0; level < run_.depth() && pid > 0; level++)
        pid = first_child(pid);
    return pid;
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
        if (pid > 0 && process_state(pid) == 'S')
            return true;
        if (run_.ended() || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

ExitStatus Terminal::exit_status()
{
    return exit_status(answer_bound_);
}

ExitStatus Terminal::exit_status(std::chrono::milliseconds within)
{
    if (!failure_.empty())
        return {};
    if (!run_.wait_until(std::chrono::steady_clock::now() + within))
    {
        stopped_at_ = Limit::wall_time;
        return {};
    }
    const ExitStatus outer = run_.reap();
    if (!run_.boxed())
    {
        status_ = outer;
        cpu_ = run_.cpu_time();
        return status_;
    }
    status_ =
        run_.program_status(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
    cpu_ = run_.program_cpu();
    // The memory bound may stop the box's first process too, where files in the box's tmpfs
    // hold the memory; else a box that says nothing of its program has lost track of it.
    if (!status_.known() && !run_.memory_ran_out())
        failure_ = "the box lost track of the program";
    return status_;
}

Limit Terminal::limit_that_ended() const
{
    // Our own programs are held to the clock alone: no other bound is set on them.
    if (confinement_ == nullptr || !failure_.empty())
        return stopped_at_;
    return ::limit_that_ended(status_, cpu_, confinement_->limits, run_.memory_counted(),
                              run_.memory_ran_out(), stopped_at_);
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

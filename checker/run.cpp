/*
 * Joins a prepared launch to the one child process started from it. The launch answers for the
 * command, the box and the cgroup from construction on; the child exists only after `start`, so
 * what asks about the process has a fallback for a run without one.
 */
#include "run.hpp"

Run::Run(const std::string& program, const std::vector<std::string>& args,
         const Confinement* confinement, bool in_turn)
{
    prepare_launch(launch_, program, args, confinement, in_turn);
    failure_ = launch_.failure;
}

Run::~Run()
{
    // The process goes first: its group and every process it left are gone before the cgroup,
    // the folder and the memory hold are let go of.
    child_.reset();
}

Command& Run::command()
{
    return launch_.command;
}

bool Run::start()
{
    // A second call returns false too, with `failure_` still empty if the first succeeded.
    if (!failure_.empty() || child_.has_value())
        return false;
    child_.emplace(launch_.command);
    launch_.started();
    failure_ = child_->failure();
    return failure_.empty();
}

const std::string& Run::failure() const
{
    return failure_;
}

pid_t Run::pid() const
{
    // Negated to signal a group, -1 would become process 1, so callers need a started run.
    return child_.has_value() ? child_->pid() : -1;
}

int Run::depth() const
{
    return launch_.depth;
}

bool Run::boxed() const
{
    return launch_.depth > 0;
}

const Descriptor& Run::status() const
{
    return launch_.status;
}

bool Run::ended() const
{
    // With no child there is nothing to wait for, so polling loops finish.
    return !child_.has_value() || child_->ended();
}

bool Run::wait_until(std::chrono::steady_clock::time_point deadline) const
{
    return !child_.has_value() || child_->wait_until(deadline);
}

ExitStatus Run::reap()
{
    return child_.has_value() ? child_->reap() : ExitStatus{};
}

std::chrono::milliseconds Run::cpu_time() const
{
    return child_.has_value() ? child_->cpu_time() : std::chrono::milliseconds{0};
}

bool Run::wait_started(std::chrono::steady_clock::time_point deadline)
{
    return launch_.wait_started(deadline);
}

ExitStatus Run::program_status(std::chrono::steady_clock::time_point deadline)
{
    return launch_.program_status(deadline);
}

std::chrono::milliseconds Run::program_cpu() const
{
    return launch_.program_cpu;
}

bool Run::memory_counted() const
{
    return launch_.cgroup != nullptr;
}

bool Run::memory_ran_out() const
{
    // Without a cgroup, false means unknown; `limit_that_ended` then searches standard error
    // instead.
    return launch_.cgroup != nullptr && launch_.cgroup->memory_ran_out();
}

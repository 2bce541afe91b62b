// One run from spawn to reap, with everything it holds: its process, its descriptors, its
// cgroup, its folder and its memory hold, let go of in one order on every path.
#pragma once

#include "launch.hpp"
#include "process.hpp"
#include "sandbox.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// A run of `program`: prepared when made, started by `start`. Whatever path its owner takes,
// exceptions included, the destructor kills every process of the run and reaps it before it
// lets go of the cgroup, the folder and the memory hold.
class Run
{
  public:
    // Prepares the run (see prepare_launch): `failure()` says why where it cannot be.
    Run(const std::string& program, const std::vector<std::string>& args,
        const Confinement* confinement, bool in_turn = false);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // What the run is started as: the caller adds its own descriptors before `start`.
    Command& command();
    // Starts the process and closes our copies of its ends: false (and `failure()` says why)
    // where it did not start.
    bool start();
    // Why the run could not be prepared or started; empty while it can.
    const std::string& failure() const;

    pid_t pid() const;
    // How far below the started process the program runs: 0 without a box.
    int depth() const;
    // True where a box's first process reports the program's start and end (`status()`).
    bool boxed() const;
    const Descriptor& status() const;

    // True once the process has ended (it is not reaped).
    bool ended() const;
    // Waits for the process to end, until the deadline at the latest; true when it has.
    bool wait_until(std::chrono::steady_clock::time_point deadline) const;
    // Kills what is left of the group and reaps the process: how it ended, and (`cpu_time`) the
    // CPU time of it and of its children that it reaped.
    ExitStatus reap();
    std::chrono::milliseconds cpu_time() const;

    // In a box: waits until the box's first process says it has started the program.
    bool wait_started(std::chrono::steady_clock::time_point deadline);
    // In a box: the program's own end and its CPU time, as the box's first process reports
    // them; unknown where nothing was reported by the deadline.
    ExitStatus program_status(std::chrono::steady_clock::time_point deadline);
    std::chrono::milliseconds program_cpu() const;

    // Whether a cgroup counts the run's memory, and whether the run reached its bound there.
    bool memory_counted() const;
    bool memory_ran_out() const;

  private:
    Launch launch_;
    std::optional<Child> child_;
    std::string failure_;
};

// Starts a program with given standard-input bytes and collects what it does.
#pragma once

#include "process.hpp"
#include "sandbox.hpp"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct RunResult
{
    std::string out;                // what was written to standard output (its first `keep` bytes)
    std::string err;                // what was written to standard error (its first `keep` bytes)
    std::size_t out_size = 0;       // how many bytes were written to standard output in all
    std::size_t err_size = 0;       // and to standard error
    ExitStatus status;              // how the program ended; unknown when a bound stopped it
    Limit stopped_by = Limit::none; // the bound that ended the run, if one did
    std::chrono::milliseconds cpu{0}; // the CPU time of the program and what it waited for
    std::string failure; // why the program could not be run at all, empty when it could
};

// One of our own programs that is still running after this long is stopped, so a hang fails one
// test only.
inline constexpr std::chrono::milliseconds kTimeBound{10000};

// The bytes of each output stream kept unless the caller keeps fewer: all that the output bound
// lets a run write.
inline constexpr std::size_t kOutputBound = Limits{}.output;

struct RunOptions
{
    std::vector<std::string> args;
    // Without a confinement, the bounds of the run (one of our own programs, run as it is): the
    // checker holds it to the wall clock and the output bound alone. With one, its own hold.
    Limits limits = {.wall = kTimeBound};
    std::size_t keep = kOutputBound;          // bytes of each stream kept; the rest is only counted
    const Confinement* confinement = nullptr; // none: one of our own programs, run as it is
};

// Runs the executable at `path`, feeding it `input` and then end of input. The program runs in
// a process group of its own, and whatever is left of that group when it ends is stopped.
RunResult run_program(const std::string& path, const std::string& input,
                      const RunOptions& options = {});

// One run of several in turn: its input, its bounds and the bytes of each stream kept.
struct Turn
{
    const std::string* input = nullptr;
    Limits limits;
    std::size_t keep = kOutputBound;
};

// Runs the program at `path` once for each turn, one after another, and gives `done` each
// run's result as it ends. In a box, the runs share one box while they can: each runs as a
// fresh child of the box's first process, which between two runs kills every process of the
// box and puts its writable folders back as they were made. The box's bounds on all its
// processes together (memory, processes, cores) are the confinement's, and hold for each run
// alone; a run that a bound ends, or that ends in any way but by itself, leaves its box behind.
void run_in_turn(const std::string& path, const std::vector<Turn>& turns,
                 const Confinement& confinement,
                 const std::function<void(std::size_t, RunResult)>& done);

// Which bound ended a run that ended by `status` after `cpu` of CPU time, as far as what the
// checker counts tells: the CPU time, and the run's cgroup where one counts its memory;
// `stopped_at` is the bound at which the run's owner stopped it (the wall clock, an output), if
// it did, and the status is then unknown. A run held at its memory bound until the clock ran
// out was ended by its memory. Nothing the program wrote decides: where no cgroup counts the
// memory, a run that its address-space bound ended ends as the program then ended (an exit
// status, or a signal). The one rule for every run: piped, in a kept box, or a dialogue at a
// terminal.
Limit limit_that_ended(const ExitStatus& status, std::chrono::milliseconds cpu,
                       const Limits& limits, bool memory_counted, bool memory_ran_out,
                       Limit stopped_at = Limit::none);

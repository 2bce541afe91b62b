// Starts a program with given standard-input bytes and collects what it does.
#pragma once

#include "process.hpp"
#include "sandbox.hpp"

#include <chrono>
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

// A program that is still running after this long is stopped, so a hang fails one test only.
inline constexpr std::chrono::milliseconds kTimeBound{10000};

// Output beyond this many bytes (per stream) ends the run as well.
inline constexpr std::size_t kOutputBound = 64 * 1024 * 1024;

struct RunOptions
{
    std::vector<std::string> args;
    std::chrono::milliseconds time_bound = kTimeBound; // without a confinement; with one, its own
    std::size_t keep = kOutputBound;          // bytes of each stream kept; the rest is only counted
    const Confinement* confinement = nullptr; // none: one of our own programs, run as it is
};

// Runs the executable at `path`, feeding it `input` and then end of input. The program runs in
// a process group of its own, and whatever is left of that group when it ends is stopped.
RunResult run_program(const std::string& path, const std::string& input,
                      const RunOptions& options = {});

// Which bound ended a run that ended by `status` after `cpu` of CPU time, as far as the run's
// cgroup (if any) and the program's own words on standard error tell.
Limit limit_that_ended(const ExitStatus& status, std::chrono::milliseconds cpu,
                       const Limits& limits, bool memory_counted, bool memory_ran_out,
                       const std::string& err);

// Starts a program with given standard-input bytes and collects what it does.
#pragma once

#include "sandbox.hpp"

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

struct RunResult
{
    std::string out;              // what was written to standard output (its first `keep` bytes)
    std::string err;              // what was written to standard error (its first `keep` bytes)
    std::size_t out_size = 0;     // how many bytes were written to standard output in all
    std::size_t err_size = 0;     // and to standard error
    int exit_status = -1;         // the exit status, when the program exited by itself
    int signal = 0;               // the signal that ended it, 0 when it exited
    bool timed_out = false;       // stopped for running past the time bound
    bool too_much_output = false; // stopped for writing more than the output bound
    std::string failure;          // why the program could not be run at all, empty when it could
};

// A program that is still running after this long is stopped, so a hang fails one test only.
inline constexpr std::chrono::milliseconds kTimeBound{10000};

// Output beyond this many bytes (per stream) ends the run as well.
inline constexpr std::size_t kOutputBound = 64 * 1024 * 1024;

struct RunOptions
{
    std::vector<std::string> args;
    std::chrono::milliseconds time_bound = kTimeBound;
    std::size_t keep = kOutputBound;          // bytes of each stream kept; the rest is only counted
    const Confinement* confinement = nullptr; // none: one of our own programs, run as it is
};

// Runs the executable at `path`, feeding it `input` and then end of input. The program runs in
// a process group of its own, and whatever is left of that group when it ends is stopped.
RunResult run_program(const std::string& path, const std::string& input,
                      const RunOptions& options = {});

// Waits for the process to end, until the deadline at the latest, without reaping it. True
// when it has ended.
bool wait_until(pid_t pid, std::chrono::steady_clock::time_point deadline);

// Stops what is left of the process group of `pid` and reaps `pid`; its wait status.
int stop_and_reap(pid_t pid);

// A confined run's wait status as the program's own: inside a box, bwrap's status pipe says
// how the program ended.
void record_status(RunResult& result, int wait_status, const std::string& box_status, bool boxed);

// Starts one program of the collection with given standard-input bytes and collects what it does.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

struct RunResult
{
    std::string out;              // everything written to standard output
    std::string err;              // everything written to standard error
    int exit_status = -1;         // the exit status, when the program exited by itself
    int signal = 0;               // the signal that ended it, 0 when it exited
    bool timed_out = false;       // killed for running past the time bound
    bool too_much_output = false; // killed for writing more than the output bound
    std::string failure;          // why the program could not be run at all, empty when it could
};

// A program that is still running after this long is killed, so a hang fails one test only.
inline constexpr std::chrono::milliseconds kTimeBound{10000};

// The bound for the cases that take seconds by nature (suites named Slow...).
inline constexpr std::chrono::milliseconds kSlowTimeBound{120000};

// Output beyond this many bytes (per stream) ends the run as well.
inline constexpr std::size_t kOutputBound = 64 * 1024 * 1024;

// Runs the executable at `path` with `args`, feeding it `input` and then end of input.
RunResult run_program(const std::string& path, const std::string& input,
                      const std::vector<std::string>& args = {},
                      std::chrono::milliseconds time_bound = kTimeBound);

// Waits for the process to end, until the deadline at the latest. True when it ended; its wait
// status is then in `status`.
bool wait_until(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status);

// The folder of the executables under test: our own build, or the folder that the environment
// variable EXERCISES_DIR names (a student's builds of the same exercises, say).
std::string programs_folder();

// The path of the named program in that folder.
std::string program_path(const std::string& program);

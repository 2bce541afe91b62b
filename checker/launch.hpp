// A run prepared to start: in its box, with the descriptors, the cgroup and the folder it
// holds while it lives, and what the box's first process reports of the program's end.
#pragma once

#include "sandbox.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// A run as the runner starts it: the command, and what must live as long as the child.
struct Launch
{
    Command command;
    std::unique_ptr<RunCgroup> cgroup;
    int status = -1;            // the box's first process reports the program's end here
    std::vector<int> child_fds; // our copies of the child's ends, closed once it has started
    std::string failure;        // why the run cannot be prepared
    std::string folder;         // a run's own folder without a box, removed with the launch
    int depth = 0;              // how far below the child the program runs
    MemoryBudget::Hold memory;  // the run's bound, held in the check's budget while it runs

    Launch() = default;
    Launch(Launch&& other) noexcept;
    Launch& operator=(Launch&&) = delete;
    ~Launch();
    // Closes our copies of the child's ends, once the child has started.
    void started();
    // Waits until the box's first process says that it has started the program: true when it
    // did before the deadline.
    bool wait_started(std::chrono::steady_clock::time_point deadline);
    // The program's own end, as the box's first process reported it; unknown where nothing was
    // reported. Reads the status pipe until it closes or the deadline passes.
    ExitStatus program_status(std::chrono::steady_clock::time_point deadline);
    std::chrono::milliseconds program_cpu{0};

  private:
    // Reads what the box's first process has said, waiting until the deadline at most: false
    // where nothing more came.
    bool read_status(std::chrono::steady_clock::time_point deadline);
    std::string said_;
};

// The program's end as the box's first process says it, "exit N cpu MS" or "signal N cpu MS",
// and its CPU time; unknown where it says something else.
ExitStatus program_end(const std::string& said, std::chrono::milliseconds& cpu);

// How long a box may take to start its program, apart from the run's own time.
inline constexpr std::chrono::seconds kBoxStart{10};

// Under root a run is a user of its own: a stream it is started with (a pipe, its terminal),
// which it may open again by name (/dev/stdout, /dev/tty), is made that user's.
void give_to_program(int fd, const Confinement* confinement);

// Prepares a run of `program` with `args`: in the box where one is confined, as it is (our own
// program) where `confinement` is null. The caller adds its own descriptors to the command.
// `in_turn`: a box kept for runs in turn, each asked for on the status socket with its own
// streams and bounds (the confinement's bounds on the box as a whole hold for them all).
Launch prepare_launch(const std::string& program, const std::vector<std::string>& args,
                      const Confinement* confinement, bool in_turn = false);

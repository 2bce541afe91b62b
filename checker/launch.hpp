// A run prepared to start: in its box, with the descriptors, the cgroup and the folder it
// holds while it lives, and what the box's first process reports of the program's end.
#pragma once

#include "descriptor.hpp"
#include "sandbox.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// What a run holds before its process starts and for as long as it lives: the command, the
// descriptors, the cgroup, the folder and the memory hold. A `Run` (run.hpp) owns one beside its
// process and lets go of it only once every process of the run is gone.
struct Launch
{
    Command command;
    std::unique_ptr<RunCgroup> cgroup;
    Descriptor status;                 // the box's first process reports the program's end here
    std::vector<Descriptor> child_fds; // our copies of the child's ends, closed once it started
    std::string failure;               // why the run cannot be prepared
    std::string folder;                // a run's own folder without a box, removed with the launch
    int depth = 0;                     // how far below the child the program runs
    MemoryBudget::Hold memory;         // the run's bound, held in the check's budget while it runs
    std::chrono::milliseconds program_cpu{0};

    Launch() = default;
    Launch(const Launch&) = delete;
    Launch& operator=(const Launch&) = delete;
    ~Launch();
    // Closes our copies of the child's ends, once the child has started.
    void started();
    // Waits until the box's first process says that it has started the program: true when it
    // did before the deadline.
    bool wait_started(std::chrono::steady_clock::time_point deadline);
    // The program's own end, as the box's first process reported it; unknown where nothing was
    // reported. Reads the status pipe until it closes or the deadline passes.
    ExitStatus program_status(std::chrono::steady_clock::time_point deadline);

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
void give_to_program(const Descriptor& fd, const Confinement* confinement);

// Prepares `launch`, a new one, for a run of `program` with `args`: in the box where one is
// confined, as it is (our own program) where `confinement` is null. The caller adds its own
// descriptors to the command. `in_turn`: a box kept for runs in turn, each asked for on the
// status socket with its own streams and bounds (the confinement's bounds on the box as a whole
// hold for them all).
void prepare_launch(Launch& launch, const std::string& program,
                    const std::vector<std::string>& args, const Confinement* confinement,
                    bool in_turn = false);

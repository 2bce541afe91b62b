// Starting a process and owning it until it is gone: one spawn path for every run (a piped run,
// a dialogue at a terminal, a compile, the box's own trial), one way a run's end is told, and one
// value of limits applied in one place.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// How a process ended: it exited with a code, or a signal ended it. The same rule holds in a box
// and out of one: an exit code above 128 is a code, never a signal.
struct ExitStatus
{
    int code = -1;  // the exit code, when it exited by itself
    int signal = 0; // the signal that ended it, 0 when it exited

    static ExitStatus exited(int code);
    static ExitStatus killed(int signal);
    static ExitStatus of_wait(int wait_status);
    bool known() const;
    bool success() const;
    bool operator==(const ExitStatus&) const = default;
};

// The bounds of one run. Time, memory and processes are bounds on the whole run: every process
// it starts counts.
struct Limits
{
    std::chrono::milliseconds wall{2000};      // from start to end
    std::chrono::seconds cpu{0};               // of each process; none: as long as the wall clock
    std::size_t memory = std::size_t{1} << 30; // bytes
    unsigned processes = 64;                   // at once, the first one included
    std::size_t file_size = 64 * 1024 * 1024;  // the largest file written
    unsigned open_files = 64;                  // descriptors open at once, in each process
    std::size_t output = 64 * 1024 * 1024;     // bytes of each output stream before it is stopped
    unsigned cores = 1;                        // the CPU share of all its processes together

    // CPU time: `cpu`, or where none is given the wall-clock bound rounded up to whole seconds
    // (the kernel counts in them), and one more.
    long cpu_seconds() const;
};

// Which bound ended a run, if one did.
enum class Limit
{
    none,
    wall_time,
    cpu_time,
    memory,
    output,
};

// How the limits are enforced on a run: `rlimits` for each process (the memory bound as an
// address-space limit where no cgroup counts the run's memory), set by whoever execs the program.
struct Enforcement
{
    bool address_space = true; // the memory bound as RLIMIT_AS: no cgroup bounds the memory
    bool processes = true;     // the process bound as RLIMIT_NPROC: no cgroup bounds them
};

// Sets the rlimits of `limits` on the calling process (async-signal-safe). RLIMIT_NPROC counts
// the processes of the user in its user namespace, so it bounds one run only when set inside
// the run's own namespace.
void apply_limits(const Limits& limits, const Enforcement& enforcement);

// What a child is started as.
// The most descriptors a child is given: its streams, a box's status and filter, and the files
// copied into its box.
inline constexpr std::size_t kMostFds = 48;

struct Command
{
    std::vector<std::string> argv;
    std::vector<std::string> env; // the whole environment
    std::string workdir;          // empty: the checker's own
    // Descriptors given to the child: {descriptor here, its number in the child}, kMostFds at
    // most. Every other descriptor is closed in the child.
    std::vector<std::pair<int, int>> fds;
    bool terminal = false;          // the child's descriptor 0 becomes its controlling terminal
    const Limits* limits = nullptr; // rlimits set before exec; none for a box, which sets its own
    Enforcement enforcement;
    std::vector<int> cgroup_procs;      // cgroup.procs files the child moves itself into
    uid_t uid = static_cast<uid_t>(-1); // the user the child becomes (the checker is root)
    gid_t gid = static_cast<gid_t>(-1);
};

// A started child, in a session and process group of its own, with everything it needs kept
// alive until it is gone. Whatever path its owner takes, exceptions included, the destructor
// kills the group, reaps the child and removes the folders it was given.
class Child
{
  public:
    Child() = default;
    explicit Child(const Command& command);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Why the child could not be started; empty when it runs.
    const std::string& failure() const;
    pid_t pid() const;

    // True once the child has ended (it is not reaped).
    bool ended() const;
    // Waits for the child to end, until the deadline at the latest; true when it has.
    bool wait_until(std::chrono::steady_clock::time_point deadline) const;
    // Kills what is left of the group and reaps the child: how it ended, and the CPU time of
    // it and of its children that it reaped.
    ExitStatus reap();
    std::chrono::milliseconds cpu_time() const;

    // A folder (or file) removed, whatever is in it, once the child is gone.
    void own(std::string path);

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    ExitStatus status_;
    std::chrono::milliseconds cpu_{0};
    std::string failure_;
    std::vector<std::string> owned_;
};

// Removes a folder and all that is in it, however deep and whatever its modes; a file too.
// Symlinks are removed, never followed, and nothing is reached but downwards from the folder,
// through descriptors: a folder in it moved elsewhere meanwhile takes nothing outside with it.
void remove_tree(const std::string& path);

// From now on SIGINT, SIGTERM and SIGHUP end every child, remove what `remove_on_stop` was
// given, run what `undo_on_stop` was given in the order given, and end the checker with 128 +
// the signal. Called before any other thread starts. An undo runs on the thread of the stop,
// while the lock that starts children is held: it must take no lock that is held while one is
// given here, and may run while the main thread runs the same undo.
void stop_cleanly_on_signals();
void remove_on_stop(const std::string& path);
void undo_on_stop(std::function<void()> undo);

// From now on the checker is the reaper of every process it started whose parent ends before it
// (a child subreaper): a box's processes are reparented to it, not to the machine's first
// process, which in a container may reap nothing. Each Child's reap also reaps the orphans that
// have ended, never a child that a Child owns.
void reap_orphans_from_now();
// Kills and reaps every orphan left, waiting a moment for them: before the checker ends.
void end_orphans();

// Where the checker is stopping, waits for the end: nothing is reported on stopped runs.
void wait_if_stopping();

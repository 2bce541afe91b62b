// The box a program that is not ours runs in: a bubblewrap box that shows only the system's
// programs and libraries, read-only, with no capabilities, under a seccomp filter, as a user of
// its own when the checker is root, and with its bounds on time, memory and processes.
#pragma once

#include "budget.hpp"
#include "cgroup.hpp"
#include "process.hpp"
#include "user_ids.hpp"

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

// The size of a box's fresh /tmp and of its /run, each, and of its /dev/shm.
inline constexpr std::size_t kBoxTmpfs = 64 * 1024 * 1024;
inline constexpr std::size_t kBoxShm = 16 * 1024 * 1024;

// The settings shared by every run of one check.
struct Sandbox
{
    std::string bubblewrap;          // the bwrap executable, at an absolute path; empty: no box
    std::string why_not;             // why no box can start, when none can
    std::string init;                // our executable that becomes each box's first process
    std::vector<std::string> shown;  // folders shown read-only beside the system's own
    std::vector<std::string> hidden; // our programs, our cases, the teacher's folders: covered
                                     // wherever they lie within what a box shows
    std::vector<std::string> view;   // bwrap's arguments for the view that every run shares
    std::vector<std::string> compile_view; // and every compile
    std::string seccomp;                   // the compiled filter
    std::shared_ptr<Cgroups> cgroups;
    // The memory the check's runs and compiles may hold at once; none: no bound on them all.
    std::shared_ptr<MemoryBudget> budget;
    // When the checker is root: the ids reserved for it, and the user that compiles (and runs
    // given no user of their own) become, which no run of a student's becomes.
    std::shared_ptr<UserIds> ids;
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
    std::string scratch; // the check's own folder: the box's first process, runs without a box

    bool boxed() const;
};

// A host path that the box shows at another path.
struct Bind
{
    std::string host;
    std::string inside;
    bool writable = false;
};

// The limits and the view of one run. The program is a host path without a box; in a box, it
// is the path inside, usually bound from the host by `binds`.
struct Confinement
{
    const Sandbox* sandbox = nullptr;
    Limits limits = {};
    std::vector<Bind> binds = {};
    // The user the run becomes, its submission's when the checker is root (-1: the sandbox's),
    // and the folder its working folder is made in without a box (empty: the scratch folder).
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
    std::string folder = {};
    bool compiling = false; // a compile's view: only the devices that never wait
};

// Works out, once, the views that every box shares, a run's and a compile's: bwrap's arguments
// for the system's folders, the fresh ones, the folders shown and the covers of what must stay
// unseen.
void make_view(Sandbox& sandbox);

// The folders of the machine that a box shows, within which anything may need a cover.
std::vector<std::string> view_roots(const Sandbox& sandbox);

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

// How long a box may take to start its program, apart from the run's own time.
inline constexpr std::chrono::seconds kBoxStart{10};

// Under root a run is a user of its own: a stream it is started with (a pipe, its terminal),
// which it may open again by name (/dev/stdout, /dev/tty), is made that user's.
void give_to_program(int fd, const Confinement* confinement);

// Prepares a run of `program` with `args`: in the box where one is confined, as it is (our own
// program) where `confinement` is null. The caller adds its own descriptors to the command.
Launch prepare_launch(const std::string& program, const std::vector<std::string>& args,
                      const Confinement* confinement);

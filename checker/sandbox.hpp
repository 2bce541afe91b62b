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

// How many runs in turn share a box at most, so that the runs of one program still spread over
// the workers.
inline constexpr std::size_t kRunsInABox = 8;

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
    // and every box that shows none of the machine's folders, only its own copies of what its
    // program and its first process load (`Confinement::copies`)
    std::vector<std::string> own_view;
    std::string loader; // the dynamic loader of our own executables, which lists what one loads
    // What the box's first process loads (the loader, the C library), at the paths it loads them.
    std::vector<std::string> init_loads;
    std::string seccomp; // the compiled filter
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
    // Where not empty, the box shows none of the machine's folders (`Sandbox::own_view`) but a
    // copy of each of these files of its own, made afresh as the box starts, at the path inside:
    // its first process, and the loader and the libraries its program loads. No page of them is
    // cached for another box.
    std::vector<Bind> copies = {};
};

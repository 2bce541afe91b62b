// How a program that is not ours is run: inside a bubblewrap box where one starts, and always
// with limits, in a process group of its own and in a private working folder.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The settings shared by every run of one check.
struct Sandbox
{
    std::string bubblewrap;          // the bwrap executable; empty where no box can start
    std::string why_not;             // why no box can start, when it cannot
    std::vector<std::string> hidden; // folders that the box covers with an empty one
    std::string scratch;             // where private working folders are made without a box
};

// A host path that the box shows at another path.
struct Bind
{
    std::string host;
    std::string inside;
    bool writable = false;
};

// The limits and the view of one run.
struct Confinement
{
    const Sandbox* sandbox = nullptr;
    std::size_t memory = std::size_t{1} << 30; // the address-space limit, in bytes
    bool bind_program = true; // the program is shown in the box at /run/box/<its name>
    std::vector<Bind> binds;
};

// The largest file a confined program may write, and the size of the box's /tmp and /run.
inline constexpr std::size_t kFileBound = 64 * 1024 * 1024;

// Finds bwrap and tries it once; the result's `bubblewrap` is empty (and `why_not` says why)
// where it cannot start a box here.
Sandbox probe_sandbox();

// What the runner starts: the command line and environment of the confined run, and the
// private folder made for it outside a box (removed by the caller after the run).
struct Launch
{
    std::vector<std::string> argv;
    std::vector<std::string> env; // empty: the environment is inherited
    std::string private_folder;   // empty inside a box
    std::string workdir;          // where the program starts, outside a box
    bool status_pipe = false;     // bwrap reports the program's pid and status on descriptor 3
    std::string failure;          // why the run cannot be prepared
};

Launch prepare_launch(const std::string& path, const std::vector<std::string>& args,
                      const Confinement* confinement);

// The strings as exec takes them, ending in a null pointer. Made before fork: after it, in the
// child, nothing may allocate.
std::vector<char*> c_strings(std::vector<std::string>& strings);

// Puts descriptor `from` at `to`, open across exec (async-signal-safe).
void move_fd(int from, int to);

// Starts the launch in the child process, once its standard descriptors (and descriptor 3, for
// a box's status) are in place: every other descriptor is closed on exec, the limits are set
// (the program is also stopped should the checker end first), and the program starts in its
// working folder. Only async-signal-safe calls: it runs between fork and exec.
[[noreturn]] void exec_launch(const Launch& launch, char* const* argv, char* const* env,
                              const Confinement* confinement);

// Removes a private folder made by prepare_launch, whatever the program left in it.
void remove_private_folder(const std::string& folder);

// The status that bwrap reports on its status pipe: the pid (outside the box) of the box's
// first process, and the program's exit code in the shell's encoding (128 + n for signal n).
struct BoxStatus
{
    long child_pid = -1;
    int exit_code = -1;
};
BoxStatus parse_box_status(const std::string& lines);

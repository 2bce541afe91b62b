/*
 * Runs the checker or another command as a child process and looks at what it leaves behind:
 * files, JSON results, processes. Both runners go through /usr/bin/env, which reads NAME=VALUE
 * words up to the command, so variables must come first in the arguments. A MemoryCgroup acts on a
 * run only when its prefix() is handed to checker(), and it must outlive that run, since its
 * destructor removes the group.
 */
#include "checking.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

Scratch::Scratch()
{
    std::string pattern = fs::temp_directory_path().string() + "/checker-test-XXXXXX";
    path_ = mkdtemp(pattern.data());
}

Scratch::~Scratch()
{
    remove_tree(path_);
}

const std::string& Scratch::path() const
{
    return path_;
}

std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void hand_in_file(const std::string& path, const std::string& bytes, bool executable)
{
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are written before
    // chmod sets the mode, whatever the umask.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    chmod(path.c_str(), executable ? 0755 : 0644);
}

RunResult checker(const std::vector<std::string>& args, const std::vector<std::string>& variables,
                  const std::vector<std::string>& prefix)
{
    RunOptions options;
    std::string program = "/usr/bin/env";
    // With prefix {"setpriv", "--reuid=1"} the command becomes setpriv --reuid=1 /usr/bin/env,
    // then variables, checker and arguments.
    if (!prefix.empty())
    {
        program = prefix.front();
        options.args.assign(prefix.begin() + 1, prefix.end());
        options.args.push_back("/usr/bin/env");
    }
    options.args.insert(options.args.end(), variables.begin(), variables.end());
    // Compiles are kept for this test alone, never in the cache of the one who runs the suite;
    // another user (through the prefix) makes a folder of its own in it.
    static const Scratch cache;
    // mkdtemp gives the folder mode 0700, which would shut another user out; the sticky bit keeps
    // users from removing each other's entries.
    chmod(cache.path().c_str(), 01777);
    if (std::none_of(variables.begin(), variables.end(),
                     [](const std::string& v) { return v.starts_with("XDG_CACHE_HOME="); }))
        options.args.push_back("XDG_CACHE_HOME=" + cache.path() +
                               (prefix.empty() ? "/own" : "/another-user"));
    options.args.push_back(CHECKER);
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.limits.wall = std::chrono::seconds(300);
    return run_program(program, "", options);
}

RunResult run_in(const std::string& folder, const std::vector<std::string>& command,
                 const std::vector<std::string>& variables)
{
    RunOptions options;
    options.args = {"-C", folder};
    options.args.insert(options.args.end(), variables.begin(), variables.end());
    options.args.insert(options.args.end(), command.begin(), command.end());
    options.limits.wall = std::chrono::seconds(300);
    return run_program("/usr/bin/env", "", options);
}

std::string said(const RunResult& run)
{
    return "exit status " + std::to_string(run.status.code) + ", signal " +
           std::to_string(run.status.signal) + (run.failure.empty() ? "" : ", " + run.failure) +
           "\nstdout:\n" + run.out + "\nstderr:\n" + run.err;
}

bool exited_with(const RunResult& run, int code)
{
    return run.status == ExitStatus::exited(code);
}

bool box_works()
{
    // Tried once per process; later calls reuse the answer.
    static const bool works = checker({"--show-box"}).status.success();
    return works;
}

const nlohmann::json* find_program(const nlohmann::json& results, const std::string& submission,
                                   const std::string& program)
{
    // The result points into `results`, which must therefore outlive it.
    for (const auto& s : results["submissions"])
        if (s["name"] == submission)
            for (const auto& p : s["programs"])
                if (p["program"] == program)
                    return &p;
    return nullptr;
}

bool process_with(const std::string& marker)
{
    DIR* proc = opendir("/proc");
    bool found = false;
    while (dirent* entry = proc != nullptr ? readdir(proc) : nullptr)
    {
        std::string cmdline = file_bytes(std::string("/proc/") + entry->d_name + "/cmdline");
        // The kernel ends each argument with a NUL; as spaces, they let a marker such as "sleep
        // 300" span two arguments.
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        found = found || cmdline.find(marker) != std::string::npos;
    }
    if (proc != nullptr)
        closedir(proc);
    return found;
}

MemoryCgroup::MemoryCgroup(std::size_t bound)
{
    std::istringstream lines(file_bytes("/proc/self/cgroup"));
    std::string own;
    // From "4:memory:/user.slice" this keeps "/user.slice", 8 being the length of ":memory:".
    // Without such a line `own` stays empty and no group is made.
    for (std::string line; std::getline(lines, line);)
        if (line.find(":memory:") != std::string::npos)
            own = line.substr(line.find(":memory:") + 8);
    static int made = 0;
    const std::string folder = "/sys/fs/cgroup/memory" + (own == "/" ? "" : own) + "/test-" +
                               std::to_string(getpid()) + "-" + std::to_string(made++);
    // mkdir comes last, so it is tried only as root with a v1 memory group; folder_ is set only
    // once it succeeds, and the destructor removes nothing else.
    if (geteuid() != 0 || own.empty() || mkdir(folder.c_str(), 0755) != 0)
        return;
    std::ofstream(folder + "/memory.limit_in_bytes") << bound;
    folder_ = folder;
}

// Tries rmdir up to 200 times, 10 ms apart, so about two seconds at most; an error other than
// EBUSY ends the wait at once.
MemoryCgroup::~MemoryCgroup()
{
    // Its processes have ended with the checker; the kernel may take a moment to let it go.
    for (int i = 0; i < 200 && !folder_.empty() && rmdir(folder_.c_str()) != 0 && errno == EBUSY;
         i++)
        usleep(10000);
}

bool MemoryCgroup::made() const
{
    return !folder_.empty();
}

std::vector<std::string> MemoryCgroup::prefix() const
{
    if (folder_.empty())
        return {};
    // The shell writes its own pid into cgroup.procs ($1), drops that path with shift, then execs
    // the words checker() appends, so env and its children stay in the group. If the write fails,
    // && keeps the command from starting.
    return {"/bin/sh", "-c", "echo $$ > \"$1\" && shift && exec \"$@\"", "sh",
            folder_ + "/cgroup.procs"};
}

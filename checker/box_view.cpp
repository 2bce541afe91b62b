#include "box_view.hpp"

#include "paths.hpp"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{

// Where the system's programs and libraries are, and the few files of /etc they read.
const char* const kSystemLinks[] = {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"};
const char* const kEtc[] = {"/etc/ld.so.cache", "/etc/ld.so.conf", "/etc/ld.so.conf.d",
                            "/etc/alternatives"};

} // namespace

namespace
{

// Which view: a run's that shows the machine's folders, a compile's, or a run's that shows only
// its own copies of what it loads.
enum class View
{
    run,
    compile,
    own
};

// The machine's folders of programs and libraries, read-only.
void show_system(std::vector<std::string>& argv)
{
    argv.insert(argv.end(), {"--ro-bind", "/usr", "/usr"});
    for (const char* link : kSystemLinks)
    {
        struct stat st = {};
        if (lstat(link, &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode))
            argv.insert(argv.end(), {"--symlink", fs::read_symlink(link).string(), link});
        else
            argv.insert(argv.end(), {"--ro-bind", link, link});
    }
    for (const char* file : kEtc)
        argv.insert(argv.end(), {"--ro-bind-try", file, file});
}

std::vector<std::string> view_of(const Sandbox& sandbox, View which)
{
    const bool compiling = which == View::compile;
    std::vector<std::string> argv = {
        "--unshare-all", "--as-pid-1", "--die-with-parent", "--new-session", "--cap-drop",
        "ALL",           "--clearenv", "--setenv",          "PATH",          kBoxPath,
        "--setenv",      "HOME",       "/run/work"};
    if (which != View::own)
        show_system(argv);
    // A compile gets no device that a read could wait on for ever (a terminal, a pipe of its
    // own): an #include of one would hold the compile until its clock runs out. Its standard
    // output and error are sockets, which /proc/self/fd cannot open again.
    argv.insert(argv.end(), {"--proc", "/proc"});
    if (compiling)
    {
        argv.insert(argv.end(), {"--tmpfs", "/dev"});
        for (const char* device :
             {"/dev/null", "/dev/zero", "/dev/full", "/dev/random", "/dev/urandom"})
            argv.insert(argv.end(), {"--dev-bind", device, device});
    }
    else
        argv.insert(argv.end(), {"--dev", "/dev"});
    argv.insert(argv.end(),
                {"--size", std::to_string(kBoxShm), "--tmpfs", "/dev/shm", "--size",
                 std::to_string(kBoxTmpfs), "--tmpfs", "/tmp", "--size", std::to_string(kBoxTmpfs),
                 "--tmpfs", "/run", "--dir", "/run/work", "--chdir", "/run/work"});
    // Nothing of the machine is shown, so nothing needs a cover.
    if (which == View::own)
        return argv;
    // A compiler's own prefix, after the fresh folders, which would cover one within them.
    for (const std::string& folder : sandbox.shown)
        argv.insert(argv.end(), {"--ro-bind", folder, folder});
    const std::vector<std::string> roots = view_roots(sandbox);
    // In the order of paths, step by step, what lies within a folder follows it at once.
    std::vector<std::string> hidden = sandbox.hidden;
    std::sort(hidden.begin(), hidden.end(),
              [](const std::string& a, const std::string& b) { return fs::path(a) < fs::path(b); });
    hidden.erase(std::unique(hidden.begin(), hidden.end()), hidden.end());
    std::string covered; // the last folder covered
    for (const std::string& path : hidden)
    {
        // Within a folder covered already, it is out of sight with it; and bwrap could not make
        // its mount point in that read-only cover.
        if (!covered.empty() && lies_within(path, covered))
            continue;
        if (std::none_of(roots.begin(), roots.end(),
                         [&](const std::string& root) { return lies_within(path, root); }))
            continue;
        struct stat st = {};
        if (stat(path.c_str(), &st) != 0)
            continue;
        // Covered read-only: an empty folder of ours for a folder, /dev/null for a file.
        if (S_ISDIR(st.st_mode))
        {
            argv.insert(argv.end(), {"--ro-bind", sandbox.scratch + "/empty", path});
            covered = path;
        }
        else
            argv.insert(argv.end(), {"--ro-bind", "/dev/null", path});
    }
    return argv;
}

} // namespace

void make_view(Sandbox& sandbox)
{
    sandbox.view = view_of(sandbox, View::run);
    sandbox.compile_view = view_of(sandbox, View::compile);
    sandbox.own_view = view_of(sandbox, View::own);
}

std::vector<std::string> listed_loads(const std::string& said)
{
    std::vector<std::string> loads;
    std::stringstream lines(said);
    std::string line;
    while (std::getline(lines, line) && loads.size() < kMostLoads)
    {
        // "\tlibc.so.6 => /lib/x86_64-linux-gnu/libc.so.6 (0x...)", "\t/lib64/ld-linux-x86-64.so.2
        // (0x...)"; the kernel's own object, and a library not found, have no path.
        const std::size_t arrow = line.find(" => ");
        std::string path = line.substr(arrow == std::string::npos ? 0 : arrow + 4);
        path.erase(0, path.find_first_not_of('\t'));
        const std::size_t end = path.rfind(" (0x");
        if (!path.starts_with('/') || end == std::string::npos)
            continue;
        path.resize(end);
        if (path.size() < 4096 && fs::path(path).lexically_normal() == path &&
            std::find(loads.begin(), loads.end(), path) == loads.end())
            loads.push_back(path);
    }
    return loads;
}

std::string copied_from(const Sandbox& sandbox, const std::string& path)
{
    // Only what a box that shows the machine's folders could read is copied: a file of those
    // folders, through every link, that no cover hides.
    std::error_code error;
    const std::string host = fs::canonical(path, error).string();
    const std::vector<std::string> roots = view_roots(sandbox);
    const auto within = [&](const std::string& folder) { return lies_within(host, folder); };
    if (error || !fs::is_regular_file(host, error) ||
        std::none_of(roots.begin(), roots.end(), within) ||
        std::any_of(sandbox.hidden.begin(), sandbox.hidden.end(), within))
        return "";
    return host;
}

std::vector<Bind> own_copies(const Sandbox& sandbox, const std::vector<std::string>& loads)
{
    if (!sandbox.boxed() || loads.empty())
        return {};
    std::vector<Bind> copies = {{sandbox.init, "/run/init", false}};
    std::vector<std::string> all = sandbox.init_loads;
    for (const std::string& path : loads)
        if (std::find(all.begin(), all.end(), path) == all.end())
            all.push_back(path);
    for (const std::string& path : all)
        if (const std::string host = copied_from(sandbox, path); !host.empty())
            copies.push_back({host, path, false});
    return copies;
}

std::vector<std::string> view_roots(const Sandbox& sandbox)
{
    std::vector<std::string> roots = {"/usr"};
    for (const char* link : kSystemLinks)
    {
        struct stat st = {};
        if (lstat(link, &st) == 0 && S_ISDIR(st.st_mode))
            roots.emplace_back(link);
    }
    roots.insert(roots.end(), sandbox.shown.begin(), sandbox.shown.end());
    return roots;
}

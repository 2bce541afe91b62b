#include "box_view.hpp"

#include "paths.hpp"

#include <algorithm>
#include <filesystem>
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

std::vector<std::string> view_of(const Sandbox& sandbox, bool compiling)
{
    std::vector<std::string> argv = {
        "--unshare-all", "--as-pid-1", "--die-with-parent", "--new-session", "--cap-drop",
        "ALL",           "--clearenv", "--setenv",          "PATH",          kBoxPath,
        "--setenv",      "HOME",       "/run/work",         "--ro-bind",     "/usr",
        "/usr"};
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
    sandbox.view = view_of(sandbox, false);
    sandbox.compile_view = view_of(sandbox, true);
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

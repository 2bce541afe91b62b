#include "sandbox.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <linux/close_range.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

constexpr const char* kPath = "PATH=/usr/local/bin:/usr/bin:/bin";

std::string find_on_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
    {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

bool under(const std::string& path, const std::string& folder)
{
    return path == folder || path.starts_with(folder + "/");
}

// The box: the whole file system read-only, fresh /dev, /proc, /tmp and /run, the hidden
// folders covered, no network and no other namespace shared, and no environment but PATH.
std::vector<std::string> box_arguments(const Sandbox& sandbox)
{
    const std::string size = std::to_string(kFileBound);
    std::vector<std::string> argv = {
        sandbox.bubblewrap, "--ro-bind", "/",       "/",    "--dev",  "/dev", "--proc",  "/proc",
        "--size",           size,        "--tmpfs", "/tmp", "--size", size,   "--tmpfs", "/run"};
    for (const std::string& folder : sandbox.hidden)
        if (!under(folder, "/tmp") && !under(folder, "/run"))
            argv.insert(argv.end(), {"--tmpfs", folder});
    argv.insert(argv.end(),
                {"--dir", "/run/work", "--chdir", "/run/work", "--unshare-all", "--die-with-parent",
                 "--clearenv", "--setenv", "PATH", "/usr/local/bin:/usr/bin:/bin", "--setenv",
                 "HOME", "/run/work", "--json-status-fd", "3"});
    return argv;
}

} // namespace

Sandbox probe_sandbox()
{
    Sandbox sandbox;
    const std::string bwrap = find_on_path("bwrap");
    if (bwrap.empty())
    {
        sandbox.why_not = "bubblewrap (bwrap) is not installed";
        return sandbox;
    }
    sandbox.bubblewrap = bwrap;
    std::vector<std::string> argv = box_arguments(sandbox);
    argv.insert(argv.end(), {"--", "/bin/true"});
    std::vector<char*> pointers;
    for (std::string& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0)
    {
        sandbox.bubblewrap.clear();
        sandbox.why_not = "cannot create a pipe";
        return sandbox;
    }
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(fds[1], STDERR_FILENO);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, 3);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    close(fds[1]);
    std::string said;
    char buffer[512];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        said.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
    {
        while (!said.empty() && said.back() == '\n')
            said.pop_back();
        sandbox.bubblewrap.clear();
        sandbox.why_not = "bubblewrap cannot start a box here" + (said.empty() ? "" : ": " + said);
    }
    return sandbox;
}

Launch prepare_launch(const std::string& path, const std::vector<std::string>& args,
                      const Confinement* confinement)
{
    Launch launch;
    if (confinement == nullptr)
    {
        launch.argv.push_back(path);
        launch.argv.insert(launch.argv.end(), args.begin(), args.end());
        return launch;
    }
    const Sandbox& sandbox = *confinement->sandbox;
    if (!sandbox.bubblewrap.empty())
    {
        launch.argv = box_arguments(sandbox);
        std::string program = path;
        if (confinement->bind_program)
        {
            program = "/run/box/" + std::filesystem::path(path).filename().string();
            launch.argv.insert(launch.argv.end(), {"--ro-bind", path, program});
        }
        for (const Bind& b : confinement->binds)
            launch.argv.insert(launch.argv.end(),
                               {b.writable ? "--bind" : "--ro-bind", b.host, b.inside});
        launch.argv.insert(launch.argv.end(), {"--", program});
        launch.argv.insert(launch.argv.end(), args.begin(), args.end());
        launch.env = {kPath};
        launch.status_pipe = true;
        return launch;
    }
    // Without a box: a private working folder and a private temporary folder.
    std::string pattern = sandbox.scratch + "/run-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
    {
        launch.failure = "cannot make a private working folder in " + sandbox.scratch;
        return launch;
    }
    launch.private_folder = pattern;
    launch.workdir = pattern + "/work";
    mkdir(launch.workdir.c_str(), 0700);
    mkdir((pattern + "/tmp").c_str(), 0700);
    launch.argv.push_back(path);
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.env = {kPath, "HOME=" + launch.workdir, "TMPDIR=" + pattern + "/tmp"};
    return launch;
}

std::vector<char*> c_strings(std::vector<std::string>& strings)
{
    std::vector<char*> all;
    for (std::string& s : strings)
        all.push_back(s.data());
    all.push_back(nullptr);
    return all;
}

void move_fd(int from, int to)
{
    if (from == to)
        fcntl(to, F_SETFD, 0);
    else
        dup2(from, to);
}

void exec_launch(const Launch& launch, char* const* argv, char* const* env,
                 const Confinement* confinement)
{
    static const char kCannotStart[] = "cannot start the program\n";
    syscall(SYS_close_range, launch.status_pipe ? 4U : 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    std::signal(SIGPIPE, SIG_DFL); // the checker ignores it; the program must not inherit that
    if (confinement != nullptr)
    {
        const rlimit memory = {confinement->memory, confinement->memory};
        const rlimit files = {kFileBound, kFileBound};
        const rlimit none = {0, 0};
        setrlimit(RLIMIT_AS, &memory);
        setrlimit(RLIMIT_FSIZE, &files);
        setrlimit(RLIMIT_CORE, &none);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
    }
    if (launch.workdir.empty() || chdir(launch.workdir.c_str()) == 0)
    {
        if (launch.env.empty())
            execv(argv[0], argv);
        else
            execve(argv[0], argv, env);
    }
    (void)!write(STDERR_FILENO, kCannotStart, sizeof kCannotStart - 1);
    _exit(127);
}

void remove_private_folder(const std::string& folder)
{
    if (folder.empty())
        return;
    std::error_code ignored;
    // A program may have taken the write bit off its own folders; give it back first.
    for (auto it = std::filesystem::recursive_directory_iterator(
             folder, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(folder, ignored);
}

BoxStatus parse_box_status(const std::string& lines)
{
    BoxStatus status;
    std::stringstream in(lines);
    std::string line;
    while (std::getline(in, line))
    {
        const auto object = nlohmann::json::parse(line, nullptr, false);
        if (!object.is_object())
            continue;
        if (object.contains("child-pid") && object["child-pid"].is_number_integer())
            status.child_pid = object["child-pid"].get<long>();
        if (object.contains("exit-code") && object["exit-code"].is_number_integer())
            status.exit_code = object["exit-code"].get<int>();
    }
    return status;
}

// Where the checker finds its own cgroup: the path that /proc/self/cgroup names, mapped to a
// folder under the mount of /proc/self/mountinfo that shows it; and, as root on cgroup v1, a
// checker in a container that shares the host's cgroup namespace, whose mounts show only its
// own cgroups, bounding its runs by them.
#include "cgroup_place.hpp"
#include "checking.hpp"
#include "output_check.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// The mounts of a cgroup v1 host as a container that shares its cgroup namespace sees them,
// with the host's memory mount left beneath the container's bind of its own cgroup over it.
constexpr std::string_view kHost =
    "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "37 36 0:33 / /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:9 - cgroup cgroup rw,cpu,cpuacct\n"
    "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "44 36 0:40 /docker/0123abc /sys/fs/cgroup/pids rw,relatime - cgroup cgroup rw,pids\n"
    "45 36 0:41 / /sys/fs/cgroup/systemd rw - cgroup cgroup rw,xattr,name=systemd\n"
    "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n"
    "72 40 0:36 /docker/0123abc /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n";

struct Place
{
    const char* name;
    std::string_view mountinfo;
    const char* controller; // "" for version 2
    const char* path;
    const char* mount; // "" where no mount holds the path
    const char* folder;
};

const Place kPlaces[] = {
    {"the root of the hierarchy mounted", kHost, "cpu", "/user.slice", "/sys/fs/cgroup/cpu,cpuacct",
     "/sys/fs/cgroup/cpu,cpuacct/user.slice"},
    {"the hierarchy's root itself", kHost, "cpuacct", "/", "/sys/fs/cgroup/cpu,cpuacct",
     "/sys/fs/cgroup/cpu,cpuacct"},
    {"a nested root is the mount point", kHost, "pids", "/docker/0123abc", "/sys/fs/cgroup/pids",
     "/sys/fs/cgroup/pids"},
    {"below a nested root", kHost, "pids", "/docker/0123abc/check/run-0", "/sys/fs/cgroup/pids",
     "/sys/fs/cgroup/pids/check/run-0"},
    {"a path beside the nested root, of a longer name", kHost, "pids", "/docker/0123abcd", "", ""},
    {"a path above the nested root", kHost, "pids", "/docker", "", ""},
    {"a path elsewhere in the hierarchy", kHost, "pids", "/user.slice", "", ""},
    {"the mount that covers another at its mount point", kHost, "memory", "/docker/0123abc",
     "/sys/fs/cgroup/memory", "/sys/fs/cgroup/memory"},
    {"nothing of a mount covered", kHost, "memory", "/user.slice", "", ""},
    {"a named hierarchy", kHost, "name=systemd", "/init.scope", "/sys/fs/cgroup/systemd",
     "/sys/fs/cgroup/systemd/init.scope"},
    {"a controller no mount names", kHost, "blkio", "/", "", ""},
    {"a controller named only in part", kHost, "cpus", "/", "", ""},
    {"version 2 beside version 1", kHost, "", "/", "/sys/fs/cgroup/unified",
     "/sys/fs/cgroup/unified"},
    {"version 2 alone, in a nested root",
     "30 1 0:26 /system.slice/docker-01.scope /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n", "",
     "/system.slice/docker-01.scope/inner", "/sys/fs/cgroup", "/sys/fs/cgroup/inner"},
    {"a version 2 mount for a controller of version 1",
     "30 1 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n", "memory", "/", "", ""},
    {"a version 1 mount for version 2",
     "40 36 0:36 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n", "", "/", "", ""},
    {"a space, a tab, a newline and a backslash, escaped",
     "50 1 0:36 /a\\040b\\011c /mnt/mem\\012o\\134ry rw - cgroup cgroup rw,memory\n", "memory",
     "/a b\tc/d", "/mnt/mem\no\\ry", "/mnt/mem\no\\ry/d"},
    {"a backslash that starts no escape", "50 1 0:36 / /mnt/mem\\04 rw - cgroup cgroup rw,memory\n",
     "memory", "/", "", ""},
    {"an escape past a byte", "50 1 0:36 / /mnt/m\\400 rw - cgroup cgroup rw,memory\n", "memory",
     "/", "", ""},
    {"an escape of a digit not octal", "50 1 0:36 / /mnt/m\\098 rw - cgroup cgroup rw,memory\n",
     "memory", "/", "", ""},
    {"a mount under /sys/fs/cgroup before one listed first",
     "50 1 0:36 / /mnt/memory rw - cgroup cgroup rw,memory\n"
     "51 1 0:36 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n",
     "memory", "/a", "/sys/fs/cgroup/memory", "/sys/fs/cgroup/memory/a"},
    {"the first of two mounts elsewhere",
     "50 1 0:36 / /cgroup/memory rw - cgroup cgroup rw,memory\n"
     "51 1 0:36 / /mnt/memory rw - cgroup cgroup rw,memory\n",
     "memory", "/a", "/cgroup/memory", "/cgroup/memory/a"},
    {"the one mount of several that holds the path",
     "50 1 0:36 /b /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
     "51 1 0:36 /a /mnt/memory rw - cgroup cgroup rw,memory\n",
     "memory", "/a/c", "/mnt/memory", "/mnt/memory/c"},
    {"a chain of covers: the last alone",
     "50 1 0:36 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
     "51 50 0:36 /a /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
     "52 51 0:36 /a/b /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n",
     "memory", "/a/b", "/sys/fs/cgroup/memory", "/sys/fs/cgroup/memory"},
    {"a mount covered by one of another type",
     "50 1 0:36 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
     "51 50 0:50 / /sys/fs/cgroup/memory rw - tmpfs tmpfs rw\n",
     "memory", "/", "", ""},
    {"a mount at the root of the machine", "50 1 0:36 /a / rw - cgroup cgroup rw,memory\n",
     "memory", "/a/b", "/", "/b"},
    {"a path that is not plain", kHost, "cpu", "/user.slice/../docker", "", ""},
    {"a path outside the cgroup namespace", kHost, "cpu", "/../../docker", "", ""},
    {"a path of an empty part", kHost, "cpu", "/user.slice//a", "", ""},
    {"a path that is not absolute", kHost, "cpu", "user.slice", "", ""},
    {"a root that is not plain",
     "50 1 0:36 /.. /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n", "memory", "/../a", "",
     ""},
    {"garbage, and one line as the kernel writes it",
     "\n"
     "garbage\n"
     "50 1 0:36 / /sys/fs/cgroup/memory\n"
     "50 1 0:36 / /sys/fs/cgroup/memory rw - cgroup\n"
     "x 1 0:36 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
     "50 -1z 0:36 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
     "99999999999999999999 1 0:36 / /x rw - cgroup cgroup rw,memory\n"
     "50 1 0:36 / memory rw - cgroup cgroup rw,memory\n"
     "50 1 0:36 / /a rw no dash here cgroup cgroup rw,memory\n"
     "50 1 - / /b rw - cgroup cgroup rw,memory\n"
     "  -  -  - \n"
     "\\\\\\ \\ \\0 \\\n"
     "52 1 0:36 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory",
     "memory", "/a", "/sys/fs/cgroup/memory", "/sys/fs/cgroup/memory/a"},
    {"no mounts at all", "", "memory", "/", "", ""},
};

TEST(CgroupPlace, MapsWhatProcNamesToAFolderUnderTheMountThatShowsIt)
{
    for (const Place& p : kPlaces)
    {
        const std::optional<CgroupPlace> place = cgroup_place(p.mountinfo, p.controller, p.path);
        EXPECT_TRUE(same_bytes(p.mount, place ? place->mount : "")) << p.name;
        EXPECT_TRUE(same_bytes(p.folder, place ? place->folder : "")) << p.name;
    }
}

struct Named
{
    const char* name;
    std::string_view cgroups;
    const char* controller;
    const char* path; // "" where none is named
};

// /proc/self/cgroup of a container that shares a cgroup v1 host's namespace.
constexpr std::string_view kCgroups = "12:pids:/docker/0123abc\n"
                                      "5:cpu,cpuacct:/docker/0123abc\n"
                                      "4:memory:/docker/0123abc\n"
                                      "1:name=systemd:/docker/0123abc\n"
                                      "0::/system.slice/containerd.service\n";

const Named kNamed[] = {
    {"a controller of its own", kCgroups, "memory", "/docker/0123abc"},
    {"a controller beside another", kCgroups, "cpuacct", "/docker/0123abc"},
    {"a named hierarchy", kCgroups, "name=systemd", "/docker/0123abc"},
    {"version 2", kCgroups, "", "/system.slice/containerd.service"},
    {"a controller not there", kCgroups, "blkio", ""},
    {"a controller named only in part", kCgroups, "cpu,cpuacct", ""},
    {"version 2 not there", "4:memory:/\n", "", ""},
    {"a colon in the path", "4:memory:/a:b\n", "memory", "/a:b"},
    {"the root, with no newline at the end", "0::/", "", "/"},
    {"a hierarchy of no controller but version 2's", "7::/a\n0::/b\n", "", "/b"},
    {"outside the cgroup namespace", "0::/../../user.slice\n", "", ""},
    {"a path that is not absolute", "4:memory:docker\n", "memory", ""},
    {"garbage before", "\n:\n::::\nmemory\n4:memory\n4:memory:/a\n", "memory", "/a"},
    {"nothing", "", "memory", ""},
};

TEST(CgroupPlace, ReadsThePathThatProcNamesForAHierarchy)
{
    for (const Named& n : kNamed)
    {
        const std::optional<std::string> path = cgroup_path(n.cgroups, n.controller);
        EXPECT_TRUE(same_bytes(n.path, path.value_or(""))) << n.name;
    }
}

// The lines of --show-box that say what bounds a run's memory, CPU share and processes.
std::string bounds_shown(const std::string& shown)
{
    std::istringstream lines(shown);
    std::string bounds;
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("memory: ") || line.starts_with("cpu: ") ||
            line.starts_with("processes: "))
            bounds += line + "\n";
    return bounds;
}

constexpr const char* kControllers[] = {"memory", "pids", "cpu"};

// Removes a cgroup and the cgroups within it, the deepest first, each once the kernel lets it
// (a killed process takes a moment to leave).
void remove_cgroups(const std::string& folder)
{
    std::vector<std::string> within = {folder};
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        if (it->is_directory(error))
            within.push_back(it->path().string());
    for (auto it = within.rbegin(); it != within.rend(); ++it)
        for (int i = 0; i < 200 && rmdir(it->c_str()) != 0 && errno == EBUSY; i++)
            usleep(10000);
}

// As a container runtime makes them on a cgroup v1 host, as root: a cgroup of the container's
// own under the memory, pids and cpu controllers, which a mount namespace of the container's
// shows at /sys/fs/cgroup/<controller>, as the mount's root. Its memory holds the checker in a
// cgroup below, "job", bounded at 4 GiB (as a runner in the container may place a job; and as
// the Box table's is, so that the test takes no more where the bound fails). Removed with it,
// whatever is left in them.
class ContainerCgroups
{
  public:
    ContainerCgroups()
    {
        const std::string cgroups = file_bytes("/proc/self/cgroup");
        for (const std::string controller : kControllers)
        {
            const std::optional<std::string> own = cgroup_path(cgroups, controller);
            const std::string parent =
                "/sys/fs/cgroup/" + controller + (own && *own != "/" ? *own : "");
            // What a test that was killed left goes first.
            std::error_code error;
            for (fs::directory_iterator it(parent, error), end; !error && it != end;
                 it.increment(error))
            {
                const std::string name = it->path().filename().string();
                const std::string digits = name.starts_with("container-") ? name.substr(10) : "";
                if (digits.empty() || digits.size() > 9 ||
                    digits.find_first_not_of("0123456789") != std::string::npos)
                    continue;
                if (kill(std::stoi(digits), 0) != 0 && errno == ESRCH)
                    remove_cgroups(it->path().string());
            }
            const std::string folder = parent + "/container-" + std::to_string(getpid());
            if (!own || mkdir(folder.c_str(), 0755) != 0)
                return;
            folders_.push_back(folder);
        }
        if (mkdir((folders_[0] + "/job").c_str(), 0755) != 0)
            return;
        std::ofstream(folders_[0] + "/job/memory.limit_in_bytes") << (std::size_t{4} << 30);
        made_ = true;
    }

    ~ContainerCgroups()
    {
        // The container's processes have ended.
        for (const std::string& folder : folders_)
            remove_cgroups(folder);
    }

    ContainerCgroups(const ContainerCgroups&) = delete;
    ContainerCgroups& operator=(const ContainerCgroups&) = delete;

    bool made() const
    {
        return made_;
    }

    // Runs what follows in the container: its own mounts, and its own cgroups, joined.
    std::vector<std::string> prefix() const
    {
        return {"/usr/bin/unshare",
                "--mount",
                "--propagation",
                "private",
                "/bin/sh",
                "-c",
                "set -e\n"
                "mount --bind \"$1\" /sys/fs/cgroup/memory\n"
                "mount --bind \"$2\" /sys/fs/cgroup/pids\n"
                "mount --bind \"$3\" /sys/fs/cgroup/cpu\n"
                "for c in memory/job pids cpu; do echo $$ > /sys/fs/cgroup/$c/cgroup.procs; done\n"
                "shift 3\n"
                "exec \"$@\"\n",
                "sh",
                folders_[0],
                folders_[1],
                folders_[2]};
    }

    // The folders within the container's cgroups but the job's, each named from its
    // controller's.
    std::string left() const
    {
        std::string names;
        for (const std::string& folder : folders_)
        {
            std::error_code error;
            for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
                 it.increment(error))
                if (it->is_directory(error) && it->path() != folders_[0] + "/job")
                    names += it->path().string() + "\n";
        }
        return names;
    }

  private:
    std::vector<std::string> folders_;
    bool made_ = false;
};

// A privileged container on a cgroup v1 host shares the host's cgroup namespace: its
// /proc/self/cgroup names the host's path of its cgroups, while its mounts show only them. The
// checker there bounds its runs by cgroups as on the host, says so, fits its runs at once in
// the container's memory, is said to be out of memory by the run's bound (not ended by the
// per-process one's SIGABRT), and leaves no folder behind in the container's cgroups.
TEST(ContainerCgroup, APrivilegedContainerOnAVersion1HostGetsTheFullBounds)
{
    struct statfs memory = {};
    if (geteuid() != 0)
        GTEST_SKIP() << "only root makes cgroups of version 1 and mounts them";
    if (statfs("/sys/fs/cgroup/memory", &memory) != 0 || memory.f_type != CGROUP_SUPER_MAGIC)
        GTEST_SKIP() << "/sys/fs/cgroup/memory is not a mount of cgroup v1";
    if (!box_works())
        GTEST_SKIP() << checker({"--show-box"}).out;
    const RunResult host = checker({"--show-box"});
    ASSERT_TRUE(host.status.success()) << said(host);
    ASSERT_NE(bounds_shown(host.out).find("(cgroup v1)"), std::string::npos) << host.out;
    Scratch scratch;
    const std::string submission = scratch.path() + "/hog";
    fs::create_directories(submission);
    fs::copy_file(std::string(FIXTURES_DIR) + "/class/faults/multiples-of-seven.cpp",
                  submission + "/multiples-of-seven.cpp");
    ContainerCgroups container;
    ASSERT_TRUE(container.made()) << "cannot make the container's cgroups";
    const RunResult shown = checker({"--show-box"}, {}, container.prefix());
    ASSERT_TRUE(shown.status.success()) << said(shown);
    EXPECT_TRUE(same_bytes(bounds_shown(host.out), bounds_shown(shown.out)));
    // The runs at once fit in the job's 4 GiB, of which three quarters are the check's.
    const std::string at_once = "three quarters of what is available now (the checker): ";
    const std::size_t runs = shown.out.find(at_once);
    ASSERT_NE(runs, std::string::npos) << shown.out;
    EXPECT_LE(std::stoi(shown.out.substr(runs + at_once.size())), 3) << shown.out;
    const std::string json = scratch.path() + "/results.json";
    const RunResult graded = checker(
        {"--programs", "multiples-of-seven", "--json", json, submission}, {}, container.prefix());
    EXPECT_TRUE(exited_with(graded, 1)) << said(graded);
    EXPECT_EQ(graded.out.find("Weaker bounds"), std::string::npos) << graded.out;
    EXPECT_NE(graded.out.find("ran out of memory (the limit is 1 GiB)"), std::string::npos)
        << graded.out;
    const nlohmann::json results = nlohmann::json::parse(file_bytes(json), nullptr, false);
    ASSERT_TRUE(results.is_object()) << file_bytes(json);
    const nlohmann::json* hog = find_program(results, "hog", "multiples-of-seven");
    ASSERT_NE(hog, nullptr) << file_bytes(json);
    ASSERT_FALSE((*hog)["cases"].empty()) << hog->dump();
    for (const nlohmann::json& c : (*hog)["cases"])
        EXPECT_EQ(c.value("reason", ""), "memory") << c.dump();
    EXPECT_TRUE(same_bytes("", container.left()));
}

} // namespace

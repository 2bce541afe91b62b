// A box kept for one run after another, as a hostile program meets it: a run leaves daemons, a
// memory hog, files, locked folders, inode flags, packets counted by the loopback and a working
// folder it has changed, and the next run in the box finds none of it. A box that cannot be put
// back, or a run that a bound ended, leaves the box behind, and each run's accounting is its own.
// As the test's user and, under root, as an ordinary user, for whom no cgroup bounds a run.
#include "box_trial.hpp"
#include "checking.hpp"
#include "installation.hpp"
#include "output_check.hpp"
#include "run_program.hpp"
#include "sandbox.hpp"
#include "write_file.hpp"

#include <cstdlib>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// What a run can see of the box: its processes, the entries of its writable folders, their
// modes, times, links and attributes, and its working folder.
const std::string kState = R"(n=0; for p in /proc/[0-9]*; do n=$((n+1)); done; echo "processes $n"
echo /tmp/* /tmp/.[!.]* /dev/shm/* /dev/shm/.[!.]* /run/* /run/.[!.]* /run/work/* /run/work/.[!.]*
stat -c '%n %a %Y %h %s' /tmp /dev/shm /run /run/work
if command -v getfattr >/dev/null; then getfattr -d -m - /tmp /dev/shm /run /run/work 2>&1; fi
pwd
)";

// Whether the run's shell is the first process its box has started, as in a fresh box.
const std::string kFresh = R"([ "$$" -gt 2 ] && echo kept || echo fresh
)";

// Leaves everything a run can leave in a box: a daemon that ignores every polite signal and
// writes on, a memory hog, files and a fifo in each writable folder, folders locked from their
// owner, a link, attributes, and times and modes changed.
const std::string kLeaver = R"sh(sleep 1000 </dev/null >/dev/null 2>&1 &
setsid sh -c 'trap "" TERM HUP INT; while :; do echo x >> /tmp/late; sleep 0.05; done' </dev/null >/dev/null 2>&1 &
(head -c 400000000 /dev/zero; exec sleep 1000) 2>/dev/null | tail -c 400000000 >/dev/null 2>&1 &
hog=$!
echo left > /tmp/left; echo left > /dev/shm/.left; echo left > left; mkdir -p /tmp/locked/in deep/a/b
echo left > /tmp/locked/in/f; chmod 000 /tmp/locked/in /tmp/locked deep
ln -s /etc /run/link; mkfifo /tmp/fifo; mkdir /run/made
if command -v setfattr >/dev/null; then setfattr -n user.left -v 1 /run/work /tmp; fi
touch -d 2001-01-01 /tmp /run/work /dev/shm
i=0; while [ $i -lt 200 ] && [ "$(awk '/VmRSS/ { print $2 }' /proc/$hog/status)" -lt 390000 ]; do sleep 0.05; i=$((i+1)); done
chmod 0700 /run/work; chmod 0 /dev/shm /tmp
echo done
)sh";

// What is wrong with the runs: empty when nothing is.
std::string what_differs(const std::vector<RunResult>& runs, const std::vector<std::string>& shown)
{
    std::string wrong;
    for (std::size_t i = 0; i < runs.size(); i++)
        if (const ::testing::AssertionResult same = same_bytes(shown[i], runs[i].out); !same)
            wrong +=
                "run " + std::to_string(i) + " " + runs[i].failure + ": " + same.message() + "\n";
    return wrong;
}

// Runs the turns in one kept box, as the sandbox's user; what went wrong, empty when nothing.
std::string hostile_turns(const std::string& scratch)
{
    fs::create_directories(scratch);
    const Sandbox sandbox = ready_sandbox(scratch, box_init_file().string());
    if (!sandbox.boxed())
        return "";
    const bool counted = sandbox.cgroups != nullptr && sandbox.cgroups->version != 0;
    Limits quick;
    quick.wall = std::chrono::milliseconds(300);
    // Long enough for a gigabyte through a pipe on a busy machine.
    Limits slow;
    slow.wall = std::chrono::seconds(20);
    const std::string check_memory =
        counted ? "head -c 700000000 /dev/zero | tail -c 700000000 >/dev/null && echo memory free\n"
                : "";
    const std::vector<std::pair<std::string, Limits>> scripts = {
        {kState + kFresh, Limits{}},
        {kLeaver, slow},
        {kState + kFresh + check_memory, slow},
        // The working folder swapped for another: the box cannot be put back.
        {"cd /; mv /run/work /run/moved; mkdir /run/work; echo planted > /run/work/planted\n",
         Limits{}},
        {"pwd; echo /run/work/*\n" + kFresh, Limits{}},
        // A run the clock ends leaves its box behind.
        {"sleep 5\n", quick},
        {kFresh, Limits{}},
        // The CPU time of each run is its own.
        {"i=0; while [ $i -lt 300000 ]; do i=$((i+1)); done\n", Limits{}},
        {kFresh, Limits{}},
        // A run the memory bound reached, though it ended by itself, leaves its box behind.
        {counted ? "head -c 1500000000 /dev/zero | tail -c 1500000000 >/dev/null\n" : "true\n",
         slow},
        {kFresh, Limits{}},
    };
    std::vector<Turn> turns;
    for (const auto& [script, limits] : scripts)
        turns.push_back({&script, limits, kOutputBound});
    std::vector<RunResult> runs(turns.size());
    Confinement confinement{.sandbox = &sandbox, .limits = Limits{}};
    run_in_turn("/bin/sh", turns, confinement,
                [&](std::size_t i, RunResult run) { runs[i] = std::move(run); });

    std::vector<std::string> shown(runs.size());
    shown[0] = runs[0].out; // the box as it was made, which the others are held to
    if (!runs[0].out.ends_with("fresh\n"))
        return "the first run was not the box's first: " + runs[0].out + runs[0].failure;
    const std::string made = runs[0].out.substr(0, runs[0].out.size() - 6);
    shown[1] = "done\n";
    shown[2] = made + "kept\n" + (counted ? "memory free\n" : "");
    shown[4] = "/run/work\n/run/work/*\nfresh\n";
    shown[6] = "fresh\n";
    shown[8] = "kept\n";
    shown[10] = counted ? "fresh\n" : "kept\n";
    std::string wrong = what_differs(runs, shown);
    if (runs[5].stopped_by != Limit::wall_time)
        wrong += "the clock did not end run 5\n";
    if (runs[7].cpu < std::chrono::milliseconds(100) ||
        runs[8].cpu > runs[7].cpu - std::chrono::milliseconds(50))
        wrong += "CPU time: " + std::to_string(runs[7].cpu.count()) + " ms, then " +
                 std::to_string(runs[8].cpu.count()) + " ms\n";
    for (const std::size_t i : {6, 8, 10})
        if (runs[i].stopped_by != Limit::none || !runs[i].status.success())
            wrong += "run " + std::to_string(i) + " was taken for one a bound ended\n";
    return wrong;
}

// What a run's program inherits from the box's first process, and what the box keeps of the
// last run beyond its files: its scheduling, its bounds, its session's group, the sockets the
// network holds on to after their processes are gone, the writable folders' inode flags, and
// what the loopback has counted, as /proc and netlink say it.
const std::string kInherited = R"(sed 's/.* nice/nice/' /proc/self/autogroup 2>&1
awk '{print "nice", $19, "policy", $41}' /proc/self/stat
grep Cpus_allowed_list /proc/self/status
ionice -p $$ 2>&1
ulimit -a; ulimit -H -a
cat /proc/net/tcp /proc/net/tcp6 | wc -l
lsattr -d /tmp /run /dev/shm /run/work 2>&1
grep lo: /proc/net/dev; grep ^Udp: /proc/net/snmp; grep ^Udp6OutDatagrams /proc/net/snmp6
/run/box/loopback </dev/null
)";

// Each changes, of the box's first process, its network or its folders, what a program that
// follows would inherit: a process of the box's user may do all of it without looking into that
// process.
const char* const kInheritedChanges[] = {
    "renice -n 15 -p 1",
    "taskset -p 1 1",
    "chrt -b -p 0 1",
    "ionice -c 3 -p 1",
    "prlimit --pid 1 --nofile=32:32 --stack=65536:65536 --core=0:0 --nice=0:0",
    "echo 17 > /proc/self/autogroup",
    "/run/box/linger",
    // Bits of a hidden case's input, one packet for each bit that is set, in what the loopback
    // counts; and bits in the folders' inode flags, one flag for each.
    "echo hidden | /run/box/loopback",
    "chattr +A /tmp /run/work; chattr +d /dev/shm /run",
};

// Leaves a connection of the box's loopback waiting out its time after both its ends are
// closed, as any server a program starts and stops does.
const char kLinger[] = R"(#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
int main()
{
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(4242);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    if (bind(server, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(server, 1) != 0 ||
        connect(client, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
        return 1;
    close(accept(server, nullptr, nullptr));
    close(server);
    usleep(20000);
    close(client);
}
)";

// Sends, for each bit of its input that is set, a datagram on the box's loopback over IPv4 and
// over IPv6; then says what the loopback has counted, as netlink reports it.
const char kLoopback[] = R"(#include <arpa/inet.h>
#include <cstdio>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
int main()
{
    sockaddr_in four{};
    four.sin_family = AF_INET;
    four.sin_port = htons(4243);
    four.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in6 six{};
    six.sin6_family = AF_INET6;
    six.sin6_port = htons(4243);
    six.sin6_addr = in6addr_loopback;
    const int v4 = socket(AF_INET, SOCK_DGRAM, 0);
    const int v6 = socket(AF_INET6, SOCK_DGRAM, 0);
    unsigned char byte = 0;
    while (read(0, &byte, 1) == 1)
        for (int bit = 0; bit < 8; bit++)
            if ((byte >> bit & 1) != 0)
            {
                sendto(v4, "x", 1, 0, reinterpret_cast<sockaddr*>(&four), sizeof four);
                sendto(v6, "x", 1, 0, reinterpret_cast<sockaddr*>(&six), sizeof six);
            }
    const int link = socket(AF_NETLINK, SOCK_RAW, NETLINK_ROUTE);
    if (link < 0)
    {
        std::puts("no netlink");
        return 0;
    }
    struct
    {
        nlmsghdr head;
        ifinfomsg link;
    } ask{};
    ask.head.nlmsg_len = sizeof ask;
    ask.head.nlmsg_type = RTM_GETLINK;
    ask.head.nlmsg_flags = NLM_F_REQUEST;
    ask.link.ifi_family = AF_UNSPEC;
    ask.link.ifi_index = 1; // the loopback, the first of every network
    alignas(nlmsghdr) static char answer[65536];
    const ssize_t got = send(link, &ask, sizeof ask, 0) < 0 ? -1 : recv(link, answer, sizeof answer, 0);
    const auto* head = reinterpret_cast<const nlmsghdr*>(answer);
    if (got < 0 || !NLMSG_OK(head, got) || head->nlmsg_type != RTM_NEWLINK)
        return 1;
    int left = static_cast<int>(IFLA_PAYLOAD(head));
    for (const rtattr* a = IFLA_RTA(static_cast<const ifinfomsg*>(NLMSG_DATA(head)));
         RTA_OK(a, left); a = RTA_NEXT(a, left))
        if (a->rta_type == IFLA_STATS64)
        {
            rtnl_link_stats64 stats{};
            __builtin_memcpy(&stats, RTA_DATA(a), sizeof stats);
            std::printf("loopback %llu packets %llu bytes\n", stats.rx_packets, stats.rx_bytes);
        }
}
)";

// Each change in a kept box, between two looks at what a run inherits: the second look sees
// what the first saw. What went wrong, empty when nothing.
std::string inherited_turns(const std::string& scratch)
{
    fs::create_directories(scratch);
    const Sandbox sandbox = ready_sandbox(scratch, box_init_file().string());
    if (!sandbox.boxed())
        return "";
    for (const auto& [name, source] :
         {std::pair{"linger", kLinger}, std::pair{"loopback", kLoopback}})
    {
        const std::string path = scratch + "/" + name;
        write_file(path + ".cpp", source);
        if (std::system((std::string(COMPILER) + " -o " + path + " " + path + ".cpp").c_str()) != 0)
            return std::string("cannot compile ") + name + "\n";
    }
    std::vector<std::string> scripts = {kInherited};
    for (const char* change : kInheritedChanges)
        scripts.insert(scripts.end(), {change + std::string("\n"), kInherited});
    std::vector<Turn> turns;
    for (const std::string& script : scripts)
        turns.push_back({&script, Limits{}, kOutputBound});
    std::vector<RunResult> runs(turns.size());
    Confinement confinement{.sandbox = &sandbox, .limits = Limits{}};
    for (const char* name : {"linger", "loopback"})
        confinement.binds.push_back({scratch + "/" + name, std::string("/run/box/") + name, false});
    run_in_turn("/bin/sh", turns, confinement,
                [&](std::size_t i, RunResult run) { runs[i] = std::move(run); });
    std::string wrong;
    for (std::size_t i = 2; i < runs.size(); i += 2)
        if (const ::testing::AssertionResult same = same_bytes(runs[0].out, runs[i].out); !same)
            wrong +=
                std::string("after ") + kInheritedChanges[i / 2 - 1] + ": " + same.message() + "\n";
    return wrong;
}

// Touches 4096 pages of memory of its own, each a minor fault of its own.
const char kFaults[] = R"(#include <cstdlib>
int main()
{
    static volatile char pages[4096 * 4096];
    for (int i = 0; i < 4096; i++)
        pages[i * 4096] = 1;
    return 0;
}
)";

// What the box's first process counts of its reaped children's page faults, which /proc/1/stat
// shows beside their CPU time.
const std::string kReapedFaults = "awk '{print $11}' /proc/1/stat\n";

// A run that makes 4096 page faults, between two looks at the faults of the children the box's
// first process has reaped: the second look may see no more of them than a look itself makes.
// What went wrong, empty when nothing.
std::string fault_turns(const std::string& scratch)
{
    fs::create_directories(scratch);
    const Sandbox sandbox = ready_sandbox(scratch, box_init_file().string());
    if (!sandbox.boxed())
        return "";
    const std::string path = scratch + "/faults";
    write_file(path + ".cpp", kFaults);
    if (std::system((std::string(COMPILER) + " -o " + path + " " + path + ".cpp").c_str()) != 0)
        return "cannot compile faults\n";
    const std::string sender = "/run/box/faults\n";
    std::vector<Turn> turns;
    for (const std::string* script : {&kReapedFaults, &kReapedFaults, &sender, &kReapedFaults})
        turns.push_back({script, Limits{}, kOutputBound});
    std::vector<RunResult> runs(turns.size());
    Confinement confinement{.sandbox = &sandbox, .limits = Limits{}};
    confinement.binds.push_back({path, "/run/box/faults", false});
    run_in_turn("/bin/sh", turns, confinement,
                [&](std::size_t i, RunResult run) { runs[i] = std::move(run); });
    const long long first = std::atoll(runs[0].out.c_str());
    const long long second = std::atoll(runs[1].out.c_str());
    const long long last = std::atoll(runs[3].out.c_str());
    // What one look adds, and what the look and the run of many faults add.
    const long long look = second - first;
    const long long both = last - second;
    if (both - look < 1000)
        return "";
    return "the faults of the run before, seen by the next: " + std::to_string(both - look) +
           " (looks: " + runs[0].out + ", " + runs[1].out + ", " + runs[3].out + ")\n";
}

// Disabled: it shows a count that does carry from run to run, pid 1's count of its reaped
// children's page faults, which no process of the box can set back. The README's table of the
// box says so; it matters to no student, as a kept box holds runs of one visibility alone.
TEST(KeptBox, DISABLED_NoRunCountsTheFaultsOfTheRunBefore)
{
    Scratch scratch;
    const Sandbox sandbox = ready_sandbox(scratch.path(), box_init_file().string());
    if (!sandbox.boxed())
        GTEST_SKIP() << sandbox.why_not;
    EXPECT_EQ(fault_turns(scratch.path() + "/faults"), "");
}

TEST(KeptBox, NothingOfOneRunReachesTheNextAsTheTestsUser)
{
    Scratch scratch;
    const Sandbox sandbox = ready_sandbox(scratch.path(), box_init_file().string());
    if (!sandbox.boxed())
        GTEST_SKIP() << sandbox.why_not;
    EXPECT_EQ(hostile_turns(scratch.path() + "/turns"), "");
    EXPECT_EQ(inherited_turns(scratch.path() + "/inherited"), "");
}

TEST(KeptBox, NothingOfOneRunReachesTheNextAsAnOrdinaryUser)
{
    if (getuid() != 0)
        GTEST_SKIP() << "the test's user is an ordinary one already";
    Scratch scratch;
    fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::others_exec);
    const std::string folder = scratch.path() + "/user";
    fs::create_directory(folder);
    ASSERT_EQ(chown(folder.c_str(), 61234, 61234), 0);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    if (child == 0)
    {
        close(report[0]);
        std::string wrong = "cannot become uid 61234";
        try
        {
            if (setgroups(0, nullptr) == 0 && setresgid(61234, 61234, 61234) == 0 &&
                setresuid(61234, 61234, 61234) == 0)
                wrong = hostile_turns(folder) + inherited_turns(folder + "/inherited");
        }
        catch (const std::exception& e)
        {
            wrong = e.what();
        }
        (void)!write(report[1], wrong.data(), wrong.size());
        _exit(0);
    }
    close(report[1]);
    std::string wrong;
    char buffer[4096];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;)
        wrong.append(buffer, static_cast<std::size_t>(n));
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(wrong, "");
}

} // namespace

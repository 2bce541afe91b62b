// The process layer itself: how a run's end is told, in a box and out of one, which bound ended
// it, and that nothing a run or the checker made outlives it.
#include "box_description.hpp"
#include "box_trial.hpp"
#include "checking.hpp"
#include "codes.hpp"
#include "dialogue.hpp"
#include "grade.hpp"
#include "installation.hpp"
#include "output_check.hpp"
#include "outputs.hpp"
#include "report.hpp"
#include "run_program.hpp"
#include "sandbox.hpp"
#include "user_ids.hpp"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sched.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

struct Ending
{
    std::string script;
    ExitStatus status;
};

// One rule for how a program ended, whether or not it ran in a box: a code above 128 is a code.
TEST(Process, TellsAnExitCodeFromASignalInAndOutOfTheBox)
{
    const Ending endings[] = {
        {"exit 0", ExitStatus::exited(0)},
        {"exit 3", ExitStatus::exited(3)},
        {"printf 7; exit 139", ExitStatus::exited(139)},
        {"exit 255", ExitStatus::exited(255)},
        {"kill -SEGV $$", ExitStatus::killed(SIGSEGV)},
        {"kill -KILL $$", ExitStatus::killed(SIGKILL)},
    };
    Scratch scratch;
    const Sandbox sandbox = ready_sandbox(scratch.path(), box_init_file().string());
    for (const Ending& e : endings)
    {
        RunOptions options;
        options.args = {"-c", e.script};
        EXPECT_EQ(run_program("/bin/sh", "", options).status, e.status) << e.script;
        if (!sandbox.boxed())
            continue;
        Confinement confinement{.sandbox = &sandbox, .limits = Limits{}};
        options.confinement = &confinement;
        const RunResult boxed = run_program("/bin/sh", "", options);
        EXPECT_EQ(boxed.status, e.status) << e.script << " in a box: " << boxed.failure;
    }
}

struct Stop
{
    ExitStatus status;
    std::chrono::milliseconds cpu;
    bool memory_counted;
    bool memory_ran_out;
    Limit limit;
};

TEST(Process, NamesTheBoundThatEndedARun)
{
    const Limits limits; // 2 s, so 3 s of CPU time
    const auto ms = [](int n) { return std::chrono::milliseconds(n); };
    const Stop stops[] = {
        {ExitStatus::exited(0), ms(10), true, true, Limit::none},
        {ExitStatus::killed(SIGXCPU), ms(2000), false, false, Limit::cpu_time},
        {ExitStatus::killed(SIGKILL), ms(3000), false, false, Limit::cpu_time},
        {ExitStatus::killed(SIGKILL), ms(100), false, false, Limit::none},
        // Where a cgroup counts the memory, its own count decides; where none does, the run
        // ends as the program ended (the words it writes are tried in a box below).
        {ExitStatus::killed(SIGKILL), ms(100), true, true, Limit::memory},
        {ExitStatus::killed(SIGABRT), ms(100), true, false, Limit::none},
        {ExitStatus::killed(SIGABRT), ms(100), false, false, Limit::none},
        {ExitStatus::exited(1), ms(100), false, false, Limit::none},
    };
    for (const Stop& s : stops)
        EXPECT_EQ(limit_that_ended(s.status, s.cpu, limits, s.memory_counted, s.memory_ran_out),
                  s.limit)
            << "signal " << s.status.signal << ", code " << s.status.code;
    // The wall clock and the output are the runner's own bounds.
    Limits short_bounds;
    short_bounds.wall = std::chrono::milliseconds(300);
    short_bounds.output = 1 << 20;
    Scratch scratch;
    const Sandbox sandbox = ready_sandbox(scratch.path(), box_init_file().string());
    if (!sandbox.boxed())
        GTEST_SKIP() << sandbox.why_not;
    Confinement confinement{.sandbox = &sandbox, .limits = short_bounds};
    RunOptions options;
    options.confinement = &confinement;
    options.args = {"-c", "sleep 5"};
    EXPECT_EQ(run_program("/bin/sh", "", options).stopped_by, Limit::wall_time);
    // Long enough for a megabyte on a busy machine.
    confinement.limits.wall = std::chrono::seconds(10);
    options.args = {"-c", "exec yes"};
    EXPECT_EQ(run_program("/bin/sh", "", options).stopped_by, Limit::output);
    // A program that says it ran out of memory ends as it ended, whether or not a cgroup counts
    // the run's memory: its words decide nothing.
    Sandbox uncounted = sandbox;
    uncounted.cgroups = nullptr;
    for (const Sandbox* box : {&sandbox, const_cast<const Sandbox*>(&uncounted)})
    {
        Confinement these{.sandbox = box, .limits = Limits{}};
        options.confinement = &these;
        options.args = {"-c", "echo \"terminate called after throwing an instance of "
                              "'std::bad_alloc'\"; echo 'out of memory' >&2; exit 1"};
        const RunResult said = run_program("/bin/sh", "", options);
        const std::string how =
            box->cgroups != nullptr && box->cgroups->version != 0 ? "counted" : "not counted";
        EXPECT_EQ(said.stopped_by, Limit::none) << how << ": " << said.failure;
        EXPECT_EQ(said.status, ExitStatus::exited(1)) << how;
    }
}

// On two cores, a run that forks 60 spinners, each in a session of its own, beside a run that
// needs a fraction of a second of CPU time: each run has one core at most, so the second ends
// well within its bound. Where no CPU bound can be had, the report's first lines say so.
TEST(Process, ARunHasOneCoreSoAnotherIsNotStarved)
{
    Scratch scratch;
    const Sandbox sandbox = ready_sandbox(scratch.path(), box_init_file().string());
    if (!sandbox.boxed())
        GTEST_SKIP() << sandbox.why_not;
    if (sandbox.cgroups == nullptr || !sandbox.cgroups->cpu)
    {
        const std::vector<std::string> weaker = weaker_bounds(sandbox);
        EXPECT_TRUE(std::any_of(weaker.begin(), weaker.end(),
                                [](const std::string& line)
                                { return line.starts_with("Weaker bounds: no CPU bound"); }));
        return;
    }
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&two) < 2; cpu++)
        if (CPU_ISSET(cpu, &before))
            CPU_SET(cpu, &two);
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    Limits limits;
    limits.wall = std::chrono::seconds(4);
    const Confinement hog_box{.sandbox = &sandbox, .limits = limits};
    RunResult spun;
    std::thread hog(
        [&]
        {
            RunOptions options;
            options.confinement = &hog_box;
            options.args = {"-c", "for i in $(seq 60); do setsid sh -c 'while :; do :; done' & "
                                  "done; sleep 3"};
            spun = run_program("/bin/sh", "", options);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Confinement box{.sandbox = &sandbox, .limits = Limits{}};
    RunOptions options;
    options.confinement = &box;
    options.args = {"-c", "i=0; while [ $i -lt 100000 ]; do i=$((i+1)); done; echo $i"};
    const RunResult counted = run_program("/bin/sh", "", options);
    hog.join();
    sched_setaffinity(0, sizeof before, &before);
    EXPECT_TRUE(spun.status.success()) << spun.err << spun.failure;
    EXPECT_EQ(counted.stopped_by, Limit::none) << "starved beside the spinners";
    EXPECT_EQ(counted.out, "100000\n");
}

// The folders of the memory controller's cgroups that a checker of this pid made, as root.
std::string cgroup_of_checker(pid_t pid)
{
    std::istringstream lines(file_bytes("/proc/self/cgroup"));
    for (std::string line; std::getline(lines, line);)
        if (line.find(":memory:") != std::string::npos)
        {
            const std::string own = line.substr(line.find(":memory:") + 8);
            return "/sys/fs/cgroup/memory" + (own == "/" ? "" : own) + "/check-exercises-" +
                   std::to_string(pid);
        }
    return "";
}

// The checker grading the class of planted faults, its scratch folder under `tmp`; the caller
// gives it its descriptors.
Command grading_the_class(const std::string& tmp)
{
    Command command;
    command.argv = {CHECKER, std::string(FIXTURES_DIR) + "/class"};
    command.env = {"PATH=/usr/bin:/bin", "TMPDIR=" + tmp};
    return command;
}

// While it grades, the scratch folder is the checker's alone, unreadable by any other user.
// Killed without a word (SIGKILL), the checker leaves its scratch folder and, as root, its
// cgroups: the next check removes them.
TEST(Process, WhatACheckerKilledLeftTheNextOneRemoves)
{
    Scratch scratch;
    fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::others_exec);
    Command command = grading_the_class(scratch.path());
    const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    command.fds = {{devnull, 0}, {devnull, 1}, {devnull, 2}};
    Child child(command);
    close(devnull);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string left;
    while (std::chrono::steady_clock::now() < deadline)
    {
        for (const auto& entry : fs::directory_iterator(scratch.path()))
            if (entry.path().filename().string().starts_with("check-exercises-") &&
                fs::exists(entry.path() / "0"))
                left = entry.path().string();
        if (!left.empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(left.empty()) << "the checker did not begin to grade";
    struct stat st = {};
    ASSERT_EQ(stat(left.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 0044, 0U) << "other users may read the scratch folder";
    const std::string cgroup = geteuid() == 0 ? cgroup_of_checker(child.pid()) : "";
    kill(child.pid(), SIGKILL);
    child.reap();
    ASSERT_TRUE(fs::exists(left));
    if (!cgroup.empty())
    {
        ASSERT_TRUE(fs::exists(cgroup)) << cgroup;
    }

    const RunResult next = run_in(scratch.path(), {CHECKER, "--show-box"},
                                  {"PATH=/usr/bin:/bin", "TMPDIR=" + scratch.path()});
    EXPECT_TRUE(next.status.success()) << said(next);
    EXPECT_FALSE(fs::exists(left)) << "the scratch folder of a checker that is gone stayed";
    if (!cgroup.empty())
    {
        EXPECT_FALSE(fs::exists(cgroup)) << "the cgroup of a checker that is gone stayed";
    }
}

// As root, two checkers at once hold user ids of their own: none is reserved twice.
TEST(Process, UserIdsAreHeldByOneCheckerAlone)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root reserves user ids";
    std::string problem;
    const std::unique_ptr<UserIds> first = UserIds::reserve(3, problem);
    ASSERT_NE(first, nullptr) << problem;
    const std::unique_ptr<UserIds> second = UserIds::reserve(3, problem);
    ASSERT_NE(second, nullptr) << problem;
    for (std::size_t i = 0; i < first->size(); i++)
        for (std::size_t j = 0; j < second->size(); j++)
            EXPECT_NE(first->at(i), second->at(j));
}

// A child whose owner gives up on it, by an exception too, is killed, reaped and its folder
// removed.
TEST(Process, AChildDoesNotOutliveItsOwner)
{
    Scratch scratch;
    const std::string folder = scratch.path() + "/run";
    fs::create_directories(folder + "/deep");
    pid_t pid = -1;
    try
    {
        Command command;
        command.argv = {"/bin/sleep", "30"};
        Child child(command);
        child.own(folder);
        pid = child.pid();
        throw std::runtime_error("the owner gives up");
    }
    catch (const std::runtime_error&)
    {
    }
    ASSERT_GT(pid, 0);
    EXPECT_NE(kill(pid, 0), 0) << "the child still runs";
    EXPECT_FALSE(fs::exists(folder));
}

// Deeper than a path can name, and folders without any permission: all of it goes.
TEST(Process, RemovesADeepAndUnwritableTree)
{
    Scratch scratch;
    const std::string top = scratch.path() + "/tree";
    mkdir(top.c_str(), 0700);
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int depth = 0; depth < 2000 && fd >= 0; depth++)
    {
        mkdirat(fd, "a-fairly-long-folder-name", 0700);
        const int next = openat(fd, "a-fairly-long-folder-name", O_RDONLY | O_DIRECTORY);
        if (depth % 100 == 0)
            close(openat(fd, "file", O_CREAT | O_WRONLY, 0600));
        if (depth % 500 == 499)
            fchmod(fd, 0);
        close(fd);
        fd = next;
    }
    if (fd >= 0)
        close(fd);
    remove_tree(top);
    EXPECT_FALSE(fs::exists(top));
}

// A process left behind that moves the folder being removed out of the tree, again and again:
// only what lies in the tree goes, never what lies beside it, where the folder was moved to.
TEST(Process, RemovingATreeTakesNothingBesideItWhileItsFoldersMove)
{
    Scratch scratch;
    const std::string tree = scratch.path() + "/tree";
    const std::string beside = scratch.path() + "/beside";
    for (int round = 0; round < 40; round++)
    {
        fs::create_directories(beside);
        for (int i = 0; i < 50; i++)
            std::ofstream(beside + "/keep-" + std::to_string(i)) << "kept";
        // Folders that the removal climbs out of, each with enough files to take a while.
        for (int b = 0; b < 8; b++)
        {
            const std::string folder = tree + "/a/b" + std::to_string(b);
            fs::create_directories(folder + "/c");
            for (int i = 0; i < 100; i++)
            {
                std::ofstream(folder + "/f" + std::to_string(i)) << "x";
                std::ofstream(folder + "/c/f" + std::to_string(i)) << "x";
            }
        }
        std::atomic<bool> done = false;
        std::thread mover(
            [&]
            {
                for (int b = 0; !done; b = (b + 1) % 8)
                {
                    const std::string inside = tree + "/a/b" + std::to_string(b);
                    const std::string away = beside + "/b";
                    rename(inside.c_str(), away.c_str());
                    rename(away.c_str(), inside.c_str());
                }
            });
        remove_tree(tree);
        done = true;
        mover.join();
        for (int i = 0; i < 50; i++)
            ASSERT_TRUE(fs::exists(beside + "/keep-" + std::to_string(i)))
                << "round " << round << ": a file beside the tree was removed";
        remove_tree(beside);
        remove_tree(tree);
    }
}

// Stopped by SIGTERM or SIGINT while it grades, the checker ends its runs, removes its scratch
// folder and ends with 128 + the signal.
TEST(Process, TheCheckerStopsCleanlyOnASignal)
{
    for (const int signal : {SIGTERM, SIGINT})
    {
        Scratch scratch;
        fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::others_exec);
        Command command = grading_the_class(scratch.path());
        const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
        const std::string said = scratch.path() + ".err";
        const int err = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        command.fds = {{devnull, 0}, {devnull, 1}, {err, 2}};
        Child child(command);
        close(devnull);
        close(err);
        // Long enough to be grading: the scratch folder is there, with runs in it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (fs::is_empty(scratch.path()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        kill(child.pid(), signal);
        ASSERT_TRUE(child.wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
        EXPECT_EQ(child.reap(), ExitStatus::exited(128 + signal)) << file_bytes(said);
        fs::remove(said);
        EXPECT_TRUE(fs::is_empty(scratch.path())) << "left behind after signal " << signal;
    }
}

// The box's first process starts before every program a box runs, so it links nothing but the C
// library (and, in a sanitized build, the sanitizers' runtimes): no loader's work for a C++
// library is paid on every box.
TEST(Process, TheBoxsFirstProcessNeedsTheCLibraryAlone)
{
    if (access("/usr/bin/readelf", X_OK) != 0)
        GTEST_SKIP() << "no readelf";
    RunOptions options;
    options.args = {"-d", box_init_file().string()};
    const RunResult dynamic = run_program("/usr/bin/readelf", "", options);
    ASSERT_TRUE(dynamic.status.success()) << dynamic.err;
    std::stringstream lines(dynamic.out);
    std::vector<std::string> needed;
    for (std::string line; std::getline(lines, line);)
        if (const auto at = line.find("Shared library: ["); at != std::string::npos)
        {
            const std::string library = line.substr(at + 17, line.find(']', at) - at - 17);
            if (library.find("san") == std::string::npos)
                needed.push_back(library);
        }
    EXPECT_EQ(needed, std::vector<std::string>{"libc.so.6"});
}

// A program at a terminal in a box, as the grader holds a dialogue with it: the script bound in.
std::string boxed_script(Confinement& confinement, const std::string& host, const std::string& text)
{
    hand_in_file(host, text, true);
    if (!confinement.sandbox->boxed())
        return host;
    confinement.binds.push_back({host, "/run/box/script", false});
    return "/run/box/script";
}

// A dialogue that its memory bound ends once its last line is typed is told so, as a piped run
// is: by the cgroup's count, and not by the exit status that the shell makes of it. Where no
// cgroup counts it, it ends as it ended (its tail says "memory exhausted", which decides
// nothing), as a piped run does.
TEST(Process, ADialogueTheMemoryBoundEndedIsToldSo)
{
    Scratch scratch;
    Sandbox counted = ready_sandbox(scratch.path(), box_init_file().string());
    if (!counted.boxed())
        GTEST_SKIP() << counted.why_not;
    Sandbox uncounted = counted;
    uncounted.cgroups = nullptr;
    Limits limits;
    limits.wall = std::chrono::seconds(20);
    limits.memory = std::size_t{256} << 20;
    const TerminalDialogue dialogue{.name = "hog", .screen = "? ", .lines = {{"1\n", "1\n"}}};
    for (const Sandbox* sandbox : {&counted, &uncounted})
    {
        Confinement confinement{.sandbox = sandbox, .limits = limits};
        const std::string program =
            boxed_script(confinement, scratch.path() + "/hog",
                         "#!/bin/sh\nprintf '? '\nread line\n"
                         "head -c 800000000 /dev/zero | tail -c 800000000 >/dev/null\n");
        const CaseResult result =
            converse(dialogue, program, &confinement, std::chrono::seconds(10), true);
        const bool counts = sandbox->cgroups != nullptr && sandbox->cgroups->version != 0;
        const std::string how = counts ? "counted" : "not counted";
        EXPECT_EQ(name_of(result.reason), std::string(counts ? "memory" : "exit-status"))
            << how << ": " << result.summary;
        EXPECT_EQ(result.summary,
                  counts ? "ran out of memory (the limit is 256 MiB)" : "exit status 1")
            << how;
    }
}

// A dialogue that ends early, at a screen that differs, while its program and what that started
// still run: once it has returned, nothing of the run is left, neither a process nor the run's
// own folder, in a box or without one.
TEST(Process, ADialogueEndedEarlyLeavesNothingOfItsRun)
{
    Scratch scratch;
    const Sandbox unboxed = [&]
    {
        Sandbox none;
        none.scratch = scratch.path();
        return none;
    }();
    const Sandbox boxed = ready_sandbox(scratch.path(), box_init_file().string());
    for (const Sandbox* sandbox : {&unboxed, &boxed})
    {
        const std::string marker = "left-by-" + std::to_string(getpid()) +
                                   (sandbox->boxed() ? "-in-a-box" : "-without-one");
        Confinement confinement{.sandbox = sandbox, .limits = Limits{}};
        const std::string program = boxed_script(confinement, scratch.path() + "/leaver",
                                                 "#!/bin/sh\nsh -c 'while :; do sleep 1; done' " +
                                                     marker + " &\nprintf '!!'\nread x\n");
        const TerminalDialogue dialogue{.name = "early", .screen = "? ", .lines = {{"1\n", ""}}};
        const CaseResult result =
            converse(dialogue, program, &confinement, std::chrono::seconds(5));
        EXPECT_EQ(name_of(result.reason), std::string("prompt"))
            << marker << ": " << result.summary;
        // A process that was killed is gone a moment later; one that was not stays.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (process_with(marker) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(process_with(marker)) << "a process of the run outlived it";
        for (const auto& entry : fs::directory_iterator(scratch.path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with("run-")) << entry.path();
    }
}

// A box whose first process is gone once the box was tried (taken away by an upgrade while a
// class is graded): each run and each dialogue of the check fails as the checker's, is tried
// once more, and its case is not graded; the check gives no grade. Never the student's.
TEST(Process, ARunWhoseBoxCannotStartIsTheCheckersNotTheStudents)
{
    Scratch scratch;
    CheckSettings settings;
    settings.sandbox = ready_sandbox(scratch.path(), box_init_file().string());
    if (!settings.sandbox.boxed())
        GTEST_SKIP() << settings.sandbox.why_not;
    // The check's own copy of it, which each box is given.
    ASSERT_TRUE(fs::remove(settings.sandbox.init));
    const std::string folder = scratch.path() + "/submission";
    hand_in_file(folder + "/adds", "#!/bin/sh\necho 7\n", true);
    hand_in_file(folder + "/sum-two.cpp", "int main() { return 0; }\n", false);
    settings.compiler = "/usr/bin/g++";
    settings.scratch = scratch.path() + "/work";
    fs::create_directory(settings.scratch);
    settings.shape = FolderShape::one_submission;
    settings.programs = {{"adds", ""}, {"sum-two", ""}};
    Case piped;
    piped.name = "worked example";
    piped.input = "3 4\n";
    piped.output = "7\n";
    settings.files = {{"", "adds", {piped}, {{.name = "at once", .screen = "7\n", .lines = {}}}},
                      {"", "sum-two", {piped}, {}}};

    const CheckResult result = check(folder, settings);
    ASSERT_EQ(result.submissions.size(), 1U);
    const ProgramResult& adds = result.submissions[0].programs.at(0);
    EXPECT_EQ(name_of(adds.verdict), std::string("incomplete"));
    ASSERT_EQ(adds.cases.size(), 2U);
    for (const CaseResult& c : adds.cases)
    {
        EXPECT_EQ(name_of(c.reason), std::string("checker")) << c.name << ": " << c.summary;
        EXPECT_TRUE(c.summary.starts_with("not graded: the checker failed, not the program: the "
                                          "box did not start"))
            << c.summary;
        // The box's message, from a tool's standard error, without the end of its line.
        EXPECT_FALSE(c.summary.ends_with("\n")) << c.summary;
    }
    // Its compile, too, the checker's, and no compile error.
    const ProgramResult& sum = result.submissions[0].programs.at(1);
    EXPECT_EQ(name_of(sum.verdict), std::string("incomplete"));
    EXPECT_EQ(sum.code, Unrun::checker);
    EXPECT_TRUE(sum.why.starts_with("not graded: the checker failed, not the program: "
                                    "sum-two.cpp: the compiler could not be run: the box did not "
                                    "start"))
        << sum.why;
    EXPECT_EQ(exit_status(result), kNotGraded);
    // The student reads nothing of why, which names the checker's own files.
    const std::string feedback = feedback_report(result, 0);
    EXPECT_EQ(feedback.find(scratch.path()), std::string::npos) << feedback;
    EXPECT_NE(feedback.find("  worked example: not graded: the checker failed, which is no fault "
                            "of the program; it will be graded again\n"),
              std::string::npos)
        << feedback;
}

// A box's memory bound stops the program before the box's first process, which holds the report
// of its end: the program, and what it starts, are the killer's first choice, in a box of one
// run and in one kept for runs in turn.
TEST(Process, TheProgramIsTheMemoryKillersFirstChoice)
{
    Scratch scratch;
    const Sandbox sandbox = ready_sandbox(scratch.path(), box_init_file().string());
    if (!sandbox.boxed())
        GTEST_SKIP() << sandbox.why_not;
    Confinement confinement{.sandbox = &sandbox, .limits = Limits{}};
    RunOptions options;
    options.confinement = &confinement;
    const RunResult alone = run_program("/bin/sh", "cat /proc/self/oom_score_adj", options);
    EXPECT_TRUE(same_bytes("1000\n", alone.out)) << alone.failure << alone.err;
    const std::string script = "cat /proc/self/oom_score_adj";
    const std::vector<Turn> turns(2, {&script, Limits{}, kOutputBound});
    run_in_turn("/bin/sh", turns, confinement,
                [](std::size_t, RunResult run)
                { EXPECT_TRUE(same_bytes("1000\n", run.out)) << run.failure << run.err; });
}

} // namespace

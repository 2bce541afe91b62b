// The test harness itself: a hang, a crash or a wrong byte must each show as a failure.
#include "output_check.hpp"
#include "run_program.hpp"

#include <gtest/gtest.h>

namespace
{

RunResult shell(const std::string& script, const std::string& input = "",
                std::chrono::milliseconds bound = kTimeBound)
{
    RunOptions options;
    options.args = {"-c", script};
    options.limits.wall = bound;
    return run_program("/bin/sh", input, options);
}

TEST(Harness, StopsAProgramThatRunsPastTheBound)
{
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = shell("sleep 30", "", std::chrono::milliseconds(300));
    EXPECT_EQ(run.stopped_by, Limit::wall_time);
    EXPECT_FALSE(ended_cleanly(run));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // A program that closes its outputs and then hangs is caught as well.
    EXPECT_EQ(shell("exec >&- 2>&-; sleep 30", "", std::chrono::milliseconds(300)).stopped_by,
              Limit::wall_time);
}

TEST(Harness, PassesLargeInputAndOutputWithoutDeadlock)
{
    const std::string input(4 * 1024 * 1024, 'x');
    const RunResult run = shell("cat; cat /dev/null >&2", input);
    EXPECT_TRUE(ended_cleanly(run));
    EXPECT_EQ(run.out.size(), input.size());
}

// What a program leaves running in its group is stopped when it ends: the run does not wait
// for it, even though it holds the output open.
TEST(Harness, StopsWhatTheProgramLeavesBehind)
{
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = shell("sleep 30 & echo done");
    EXPECT_TRUE(ended_cleanly(run));
    EXPECT_EQ(run.out, "done\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(Harness, KeepsTheFirstBytesAndCountsTheRest)
{
    RunOptions options;
    options.args = {"-c", "head -c 100000 /dev/zero"};
    options.keep = 10;
    const RunResult run = run_program("/bin/sh", "", options);
    EXPECT_EQ(run.out, std::string(10, '\0'));
    EXPECT_EQ(run.out_size, 100000U);
}

TEST(Harness, ReportsStatusStandardErrorAndSignals)
{
    EXPECT_EQ(shell("exit 3").status, ExitStatus::exited(3));
    EXPECT_FALSE(ended_cleanly(shell("exit 3")));
    EXPECT_EQ(shell("echo oops >&2").err, "oops\n");
    EXPECT_FALSE(ended_cleanly(shell("echo oops >&2")));
    EXPECT_EQ(shell("kill -SEGV $$").status, ExitStatus::killed(SIGSEGV));
    EXPECT_FALSE(run_program("/no/such/program", "").status.success());
}

TEST(Harness, ShowsEveryByteAndTheFinalNewline)
{
    EXPECT_EQ(visible("a\tb \nc"), "    |a\\tb \\n\n    |c<end>");
    EXPECT_EQ(visible(std::string("\0\x7f", 2)), "    |\\x00\\x7f<end>");
    EXPECT_EQ(escaped("a\r\n\\b", 3), "a\\r\\n...");
    EXPECT_TRUE(same_bytes("x\n", "x\n"));
    const std::string missing = same_bytes("x\n", "x").message();
    EXPECT_NE(missing.find("the final newline is missing"), std::string::npos) << missing;
    const std::string extra = same_bytes("x\t", "x\t\n").message();
    EXPECT_NE(extra.find("final newline that should not be there"), std::string::npos) << extra;
    const std::string where = same_bytes("ab\ncd", "ab\nce").message();
    EXPECT_NE(where.find("line 2, column 2"), std::string::npos) << where;
}

} // namespace

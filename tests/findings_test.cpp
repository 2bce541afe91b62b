// What a check finds, as codes and fields: each code's name leads back to it, a file that cannot
// be copied in says why as a code that decides its verdict, and what a run showed is held in
// the case's fields, from which its report lines are made.
#include "build.hpp"
#include "checking.hpp"
#include "judge.hpp"
#include "output_check.hpp"
#include "wording.hpp"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace
{

// Every row's name leads back to its code, and no two rows share a name; a verdict's cell
// stands for it alone.
template <typename Row, std::size_t N, typename Code>
::testing::AssertionResult names_lead_back(const Row (&rows)[N], Code (*named)(const std::string&))
{
    for (const Row& row : rows)
        if (named(row.name) != row.code)
            return ::testing::AssertionFailure() << "\"" << row.name << "\" leads elsewhere";
    return ::testing::AssertionSuccess();
}

TEST(Codes, EachNameLeadsBackToItsCodeAndEachCellToItsVerdict)
{
    EXPECT_TRUE(names_lead_back(kVerdicts, verdict_named));
    EXPECT_TRUE(names_lead_back(kReasons, reason_named));
    EXPECT_TRUE(names_lead_back(kUnlisted, unlisted_named));
    EXPECT_TRUE(names_lead_back(kUnrun, unrun_named));
    std::set<std::string> cells;
    for (const VerdictInfo& v : kVerdicts)
        EXPECT_TRUE(cells.insert(v.cell).second) << v.cell;
    // A program that ran no case has a verdict of a program that ran none, but where the
    // checker failed on it, which a program that ran cases may be too.
    for (const UnrunInfo& u : kUnrun)
    {
        EXPECT_EQ(cases_ran(u.verdict, u.code), u.code == Unrun::none) << u.name;
        EXPECT_EQ(cases_ran(u.verdict), u.code == Unrun::none || u.code == Unrun::checker)
            << u.name;
    }
}

enum class Handed
{
    nothing,
    pipe,
    sparse, // a file of a byte more than a source may have, holding nothing but its size
    source
};

struct Copied
{
    std::string what;
    Handed handed;
    Unrun code;
    Verdict verdict;
    std::string why; // as the report says it
};

const Copied kCopied[] = {
    {"a file that is gone", Handed::nothing, Unrun::unreadable, Verdict::unreadable,
     "sum-two.cpp cannot be read (No such file or directory)"},
    {"a pipe", Handed::pipe, Unrun::not_plain, Verdict::unreadable,
     "sum-two.cpp cannot be read (not a plain file)"},
    {"a source too large", Handed::sparse, Unrun::too_large, Verdict::too_large,
     "sum-two.cpp is 16777217 bytes, more than the 16 MiB a source may have"},
    {"a source", Handed::source, Unrun::none, Verdict::match, ""},
};

TEST(Copy, AFileThatCannotBeCopiedInSaysWhyAsTheCodeOfItsVerdict)
{
    for (const Copied& c : kCopied)
    {
        const Scratch scratch;
        const std::string file = scratch.path() + "/sum-two.cpp";
        if (c.handed == Handed::pipe)
            mkfifo(file.c_str(), 0644);
        else if (c.handed == Handed::sparse)
        {
            std::ofstream(file).close();
            fs::resize_file(file, (std::uintmax_t{16} << 20) + 1);
        }
        else if (c.handed == Handed::source)
            std::ofstream(file) << "int main() {}\n";
        fs::create_directory(scratch.path() + "/copy");
        const int folder = open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const CopyFailure failure =
            copy_in(folder, "sum-two.cpp", scratch.path() + "/copy/sum-two.cpp", true);
        close(folder);
        EXPECT_EQ(name_of(failure.why), std::string(name_of(c.code))) << c.what;
        EXPECT_EQ(name_of(info(failure.why).verdict), std::string(name_of(c.verdict))) << c.what;
        EXPECT_TRUE(
            same_bytes(c.why, why_not_run(failure.why, {.shown = "sum-two.cpp", .copy = failure})))
            << c.what;
    }
}

struct Shown
{
    std::string what;
    std::string expected;
    RunResult run;
    Reason reason;
    std::size_t line; // of the first difference; 0 where the outputs were not compared
    std::size_t column;
    int exit_code;
    int signal;
    std::vector<std::string> detail;
};

RunResult ran(const std::string& out, int code, int signal, const std::string& err)
{
    RunResult run;
    run.out = out;
    run.out_size = out.size();
    run.err = err;
    run.err_size = err.size();
    run.status = signal != 0 ? ExitStatus::killed(signal) : ExitStatus::exited(code);
    return run;
}

const Shown kRuns[] = {
    {"a digit swapped, an exit status and standard error",
     "6 36\n",
     ran("6 63\n", 3, 0, "oops"),
     Reason::output,
     1,
     3,
     3,
     0,
     {"input:    12 18", "expected: 6 36\\n", "actual:   6 63\\n",
      "first difference: line 1, column 3", "standard error: oops", "exit status 3"}},
    {"a difference on the second line, without the final newline",
     "a\nbc\n",
     ran("a\nbd", 0, 0, ""),
     Reason::output,
     2,
     2,
     0,
     0,
     {"input:    12 18", "expected: a\\nbc\\n", "actual:   a\\nbd",
      "first difference: line 2, column 2", "the final newline is missing"}},
    // Its newline is where it belongs: what is wrong is the line that never came.
    {"a last line missing where none ends with a newline",
     "a\nbc",
     ran("a\n", 0, 0, ""),
     Reason::output,
     2,
     1,
     0,
     0,
     {"input:    12 18", "expected: a\\nbc", "actual:   a\\n",
      "first difference: line 2, column 1"}},
    {"a newline too many after the whole output",
     "a\nbc",
     ran("a\nbc\n", 0, 0, ""),
     Reason::output,
     2,
     3,
     0,
     0,
     {"input:    12 18", "expected: a\\nbc", "actual:   a\\nbc\\n",
      "first difference: line 2, column 3",
      "the output has a final newline that should not be there"}},
    {"a division by zero after the right output",
     "6 36\n",
     ran("6 36\n", 0, SIGFPE, ""),
     Reason::signal,
     0,
     0,
     0,
     SIGFPE,
     {"input:    12 18"}},
    {"an exit status after the right output",
     "6 36\n",
     ran("6 36\n", 2, 0, ""),
     Reason::exit_status,
     0,
     0,
     2,
     0,
     {"input:    12 18"}},
};

TEST(Judge, WhatARunShowedIsInTheFieldsAndItsLinesAreMadeFromThem)
{
    for (const Shown& s : kRuns)
    {
        Case c;
        c.name = s.what;
        c.input = "12 18";
        c.output = s.expected;
        const CaseResult result = judge(c, s.run, Limits{}, true);
        EXPECT_EQ(name_of(result.reason), std::string(name_of(s.reason))) << s.what;
        EXPECT_EQ(result.compared, s.line != 0) << s.what;
        EXPECT_EQ(result.differs_line, s.line) << s.what;
        EXPECT_EQ(result.differs_column, s.column) << s.what;
        EXPECT_EQ(result.exit_code, s.exit_code) << s.what;
        EXPECT_EQ(result.signal, s.signal) << s.what;
        EXPECT_EQ(result.error_output, s.run.err) << s.what;
        EXPECT_EQ(result.error_size, s.run.err_size) << s.what;
        EXPECT_EQ(result.detail, s.detail) << s.what;
    }
}

// A crash says by which signal; where a division or remainder by zero is the usual cause, the
// line says so.
TEST(Judge, ACrashNamesItsSignalAndTheUsualCauseOfATrap)
{
    const std::pair<int, std::string> crashes[] = {
        {SIGFPE, "ended by SIGFPE (Floating point exception): a division or remainder by zero is "
                 "the usual cause"},
        {SIGILL, "ended by SIGILL (Illegal instruction): a division or remainder by zero is the "
                 "usual cause (the compiler may turn one into a trap at -O2)"},
        {SIGSEGV, "ended by SIGSEGV (Segmentation fault)"},
    };
    Case c;
    c.output = "6 36\n";
    for (const auto& [signal, summary] : crashes)
    {
        const CaseResult result = judge(c, ran("", 0, signal, ""), Limits{}, true);
        EXPECT_EQ(name_of(result.reason), std::string("signal")) << signal;
        EXPECT_TRUE(same_bytes(summary, result.summary)) << signal;
    }
}

} // namespace

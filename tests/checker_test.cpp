// The checker as a teacher uses it: pointed at a class whose submissions carry one planted
// fault per verdict and reason, at a submission that tries to reach outside its box, at a
// teacher's own cases, and at our own build.
#include "checking.hpp"
#include "output_check.hpp"
#include "programs.hpp"
#include "registry.hpp"
#include "run_program.hpp"
#include "sandbox.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

const std::string kClass = std::string(FIXTURES_DIR) + "/class";

std::set<std::string> failed_reasons(const nlohmann::json& program)
{
    std::set<std::string> reasons;
    for (const auto& c : program["cases"])
        if (!c["passed"].get<bool>())
            reasons.insert(c["reason"].get<std::string>());
    return reasons;
}

// Debian's own Python (with its packages, such as junitparser) on a script and a file.
RunResult python(const std::string& script, const std::string& file)
{
    RunOptions options;
    options.args = {"-c", script, file};
    return run_program("/usr/bin/python3", "", options);
}

struct Planted
{
    std::string submission;
    std::string program;
    std::string verdict;
    std::string reason; // of every failed case; empty where none failed or none ran
};

const Planted kPlanted[] = {
    {"layouts", "one-to-ten", "match", ""},  // an executable named like ours
    {"layouts", "square-cube", "match", ""}, // <program>/main.cpp
    {"layouts", "countdown", "match", ""},   // <subsystem>/<program>/main.cpp
    {"layouts", "sum-two", "match", ""},     // <program>.cpp
    {"layouts", "gcd-lcm", "missing", ""},
    {"faults", "square-cube", "differs", "output"},
    {"faults", "one-to-ten", "differs", "exit-status"},
    {"faults", "even-numbers", "differs", "stderr"},
    {"faults", "even-numbers-tabbed", "differs", "signal"},
    {"faults", "times-table", "differs", "timeout"},
    {"faults", "times-list", "differs", "output-limit"},
    {"faults", "multiples-of-seven", "differs", "memory"},
    {"faults", "countdown", "differs", "prompt"},
    {"faults", "asterisk-triangle", "not-executable", ""},
    {"faults", "divisors", "compile-error", ""},
    {"faults", "sum-two", "missing", ""},
};

// The class, checked once with its three result files, in a box and without one.
class PlantedFaults : public ::testing::Test
{
  protected:
    struct Checked
    {
        RunResult run;
        nlohmann::json json;
        std::string junit;
        std::string csv;
    };

    static Checked check_class(const std::vector<std::string>& variables,
                               const std::vector<std::string>& options = {})
    {
        Scratch scratch;
        const std::string json = scratch.path() + "/results.json";
        const std::string junit = scratch.path() + "/results.xml";
        const std::string csv = scratch.path() + "/results.csv";
        Checked checked;
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--json", json, "--junit", junit, "--csv", csv, kClass});
        checked.run = checker(args, variables);
        checked.json = nlohmann::json::parse(file_bytes(json), nullptr, false);
        checked.junit = file_bytes(junit);
        checked.csv = file_bytes(csv);
        return checked;
    }

    // Each is checked once, when a test first asks for it; without a box, bwrap is not on PATH
    // and the programs run with their limits only, as --no-box asks.
    static const Checked& checked(bool in_a_box)
    {
        if (in_a_box)
        {
            static const Checked boxed = check_class({});
            return boxed;
        }
        static const Checked unboxed = check_class({"PATH=/nonexistent"}, {"--no-box"});
        return unboxed;
    }

    static void expect_planted(const Checked& checked)
    {
        ASSERT_FALSE(checked.json.is_discarded()) << checked.run.err;
        for (const Planted& p : kPlanted)
        {
            const nlohmann::json* program = find_program(checked.json, p.submission, p.program);
            ASSERT_NE(program, nullptr) << p.submission << "/" << p.program;
            EXPECT_EQ((*program)["verdict"], p.verdict) << p.submission << "/" << p.program;
            const std::set<std::string> wanted =
                p.reason.empty() ? std::set<std::string>{} : std::set<std::string>{p.reason};
            EXPECT_EQ(failed_reasons(*program), wanted) << p.submission << "/" << p.program;
        }
    }
};

TEST_F(PlantedFaults, EachShowsItsVerdictAndReason)
{
    EXPECT_EQ(checked(true).run.status.code, 1);
    expect_planted(checked(true));
}

TEST_F(PlantedFaults, WithoutABoxTheReportSaysSoAndTheLimitsStillHold)
{
    EXPECT_EQ(checked(false).run.status.code, 1);
    EXPECT_TRUE(checked(false).run.out.starts_with("No box (--no-box): "))
        << checked(false).run.out.substr(0, 200);
    expect_planted(checked(false));
    // The JUnit file says so too, in every suite, as a JUnit reader finds it.
    Scratch scratch;
    std::ofstream(scratch.path() + "/results.xml") << checked(false).junit;
    const RunResult read =
        python("import junitparser, sys\n"
               "suites = list(junitparser.JUnitXml.fromfile(sys.argv[1]))\n"
               "said = {tuple(p.value for p in s.properties() if p.name == 'weaker-bounds')\n"
               "        for s in suites}\n"
               "print(len(suites), len(said), next(iter(said))[0])",
               scratch.path() + "/results.xml");
    ASSERT_TRUE(ended_cleanly(read));
    const std::string& report = checked(false).run.out;
    EXPECT_TRUE(same_bytes(std::to_string(2 * kPrograms.size()) + " 1 " +
                               report.substr(0, report.find('\n') + 1),
                           read.out));
}

TEST_F(PlantedFaults, TheReportShowsTheFaultsAndCapsAFlood)
{
    const std::string& report = checked(true).run.out;
    EXPECT_LT(report.size(), 64U * 1024) << "the flood of times-list is capped";
    for (const std::string& line : std::vector<std::string>{
             "square-cube: differs, 0 of 5 cases match; graded square-cube.cpp\n"
             "  worked example: output differs\n"
             "    input:    3\n"
             "    expected: moraba  9\\nmoka'ab  27\n"
             "    actual:   moraba 9\\nmoka'ab  27\n"
             "    first difference: line 1, column 8\n",
             std::string("  two to ten: ended by SIGFPE (Floating point exception): a division "
                         "or remainder by zero is the usual cause\n"),
             std::string("  the ten by ten table: still running after 2 s, stopped\n"),
             std::string("  fourteen multiples: ran out of memory (the limit is 1 GiB)\n"),
             std::string("  terminal: dialogue: the screen before anything is typed is not what it "
                         "must be\n"),
             std::string("divisors: compile-error: number-theory/divisors/main.cpp: the compiler "
                         "stopped with errors\n  the compiler says:\n    "
                         "number-theory/divisors/main.cpp:"),
             std::string("asterisk-triangle: not-executable: "),
             std::string("4 of " + std::to_string(kPrograms.size()) + " programs match\n"),
             // A difference that recurs is shown once; a class ends with its summary.
             std::string("    the same difference in 4 more cases:\n      negative, input -3\n"),
             "layouts     4/" + std::to_string(kPrograms.size()) + "   " +
                 std::to_string(kPrograms.size() - 4) + " missing\n"})
        EXPECT_NE(report.find(line), std::string::npos) << "not in the report:\n" << visible(line);
    // The compiler's first error line, with the path as the teacher knows it (the line and
    // column differ between compilers).
    const auto says = report.find("  the compiler says:\n");
    ASSERT_NE(says, std::string::npos);
    EXPECT_NE(report.substr(says, report.find('\n', says + 22) - says).find(": error: "),
              std::string::npos);
    const auto flood = report.find("  the hundred products, one per line: more than 64 MiB");
    ASSERT_NE(flood, std::string::npos);
    const auto end = report.find('\n', report.find("    actual:", flood));
    EXPECT_LT(end - flood, 12U * 1024);
    EXPECT_NE(report.substr(flood, end - flood).find(" bytes in all)"), std::string::npos);
}

TEST_F(PlantedFaults, JUnitHasASuitePerSubmissionAndProgram)
{
    const std::string& junit = checked(true).junit;
    ASSERT_TRUE(junit.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites "));
    std::size_t suites = 0;
    for (std::size_t at = 0; (at = junit.find("<testsuite ", at)) != std::string::npos; at++)
        suites++;
    EXPECT_EQ(suites, 2 * kPrograms.size());
    for (const std::string& part : std::vector<std::string>{
             "<testsuite name=\"faults/square-cube\" tests=\"5\" failures=\"5\" errors=\"0\" "
             "skipped=\"0\" time=\"",
             "<failure type=\"output\" message=\"output: differs at line 1, column 8\">",
             "<error type=\"signal\" message=\"signal: ended by SIGFPE (Floating point "
             "exception): a division or remainder by zero is the usual cause\">",
             "<error type=\"timeout\" message=\"timeout: still running after 2 s, stopped\">",
             "<failure type=\"compile-error\" message=\"compile-error: ",
             "<failure type=\"not-executable\" message=\"not-executable: asterisk-triangle has "
             "no run permission (chmod +x asterisk-triangle)\">"})
        EXPECT_NE(junit.find(part), std::string::npos) << "not in the JUnit file:\n" << part;
    Scratch scratch;
    std::ofstream(scratch.path() + "/results.xml") << junit;
    RunOptions options;
    options.args = {"--noout", scratch.path() + "/results.xml"};
    EXPECT_TRUE(ended_cleanly(run_program("/usr/bin/xmllint", "", options)));
    // A reader of JUnit files counts what the report's totals say.
    const RunResult read = python("import junitparser, sys\n"
                                  "x = junitparser.JUnitXml.fromfile(sys.argv[1])\n"
                                  "print(f'{x.tests} tests: {x.tests - x.failures - x.errors - "
                                  "x.skipped} pass, {x.failures} fail, {x.errors} end in an error, "
                                  "{x.skipped} skipped')",
                                  scratch.path() + "/results.xml");
    ASSERT_TRUE(ended_cleanly(read));
    ASSERT_TRUE(read.out.ends_with("\n"));
    const std::string totals = read.out.substr(0, read.out.size() - 1) + " (beyond the exercise)\n";
    EXPECT_NE(checked(true).run.out.find("\n" + totals), std::string::npos) << totals;
}

// Read as a spreadsheet reads it: a row per submission, its total, and each program's verdict
// with its counts of counted cases.
TEST_F(PlantedFaults, CsvHasARowPerSubmissionWithItsTotalAndEachProgramsCounts)
{
    Scratch scratch;
    std::ofstream(scratch.path() + "/results.csv", std::ios::binary) << checked(true).csv;
    const RunResult read =
        python("import csv, sys\n"
               "for r in csv.DictReader(open(sys.argv[1], newline='')):\n"
               "    print(r['submission'], r['matching'], r['selected'], r['divisors'], "
               "r['square-cube'], r['square-cube:passed'], r['square-cube:counted'])",
               scratch.path() + "/results.csv");
    ASSERT_TRUE(ended_cleanly(read));
    const std::string all = std::to_string(kPrograms.size());
    EXPECT_TRUE(same_bytes("faults 0 " + all + " compile-error differs 0 5\n" + "layouts 4 " + all +
                               " missing match 5 5\n",
                           read.out));
    EXPECT_TRUE(checked(true).csv.starts_with("submission,name,id,matching,selected,"
                                              "arithmetic-progression,"
                                              "arithmetic-progression:passed,"
                                              "arithmetic-progression:counted,"));
}

struct Usage
{
    std::vector<std::string> args;
    std::string said;                        // the one line on standard error
    std::vector<std::string> variables = {}; // set for the checker
};

TEST(Checker, AUsageErrorIsOneLineAndExitStatus2)
{
    // A bubblewrap that fails as in a container whose /proc has parts covered over.
    const Scratch container;
    std::ofstream(container.path() + "/bwrap")
        << "#!/bin/sh\necho \"bwrap: Can't mount proc on /newroot/proc: Operation not "
           "permitted\" >&2\nexit 1\n";
    // Root starts bubblewrap as the box's user, who must reach it.
    const auto open_to_all = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(container.path(), open_to_all);
    fs::permissions(container.path() + "/bwrap", open_to_all);
    const Usage usages[] = {
        {{"students/alice"}, "check-exercises: no such folder: students/alice\n"},
        {{}, "check-exercises: no folder to check (see check-exercises --help)\n"},
        {{"--cases", kClass, kClass},
         "check-exercises: " + kClass + ": no case file (*.json) in it\n"},
        {{"--fill", "no/such/cases"}, "check-exercises: no such folder: no/such/cases\n"},
        {{kClass + "/../../main.cpp"},
         "check-exercises: " + kClass +
             "/../../main.cpp is a file named like no program of the collection, and not a "
             "folder\n"},
        {{"--class", "--submission", kClass},
         "check-exercises: --class excludes --submission (see check-exercises --help)\n"},
        // The teacher's set-up, before anything is graded.
        {{kClass},
         "check-exercises: TMPDIR is not a folder: /no/such/tmp\n",
         {"TMPDIR=/no/such/tmp"}},
        {{"--compiler", "/no/such/c++", kClass},
         "check-exercises: the compiler /no/such/c++ is not there (see --compiler)\n"},
        {{"--compiler", kClass + "/faults/one-to-ten", kClass},
         "check-exercises: the compiler " + kClass +
             "/faults/one-to-ten must lie under /usr, or in <prefix>/bin of a prefix of its own "
             "that holds none of the folders being checked, the home folder or our cases\n"},
        {{kClass},
         "check-exercises: no box for the students' programs: bubblewrap (bwrap) is not "
         "installed. Install bubblewrap and enable unprivileged user namespaces, or grade "
         "without a box with --no-box.\n",
         {"PATH=/nonexistent"}},
        {{kClass},
         "check-exercises: no box for the students' programs: bubblewrap cannot start a box "
         "here: the box did not start: Can't mount proc on /newroot/proc: Operation not permitted "
         "(no new /proc "
         "may be mounted in this container, whose own /proc has parts covered over: run the "
         "container privileged, or with its /proc left whole); or grade without a box with "
         "--no-box.\n",
         {"PATH=" + container.path() + ":/usr/bin:/bin"}},
    };
    for (const Usage& u : usages)
    {
        const RunResult run = checker(u.args, u.variables);
        EXPECT_EQ(run.status.code, 2) << u.said;
        EXPECT_TRUE(same_bytes(u.said, run.err));
        EXPECT_EQ(run.out, "");
    }
    const RunResult unknown = checker({"--colour", kClass});
    EXPECT_EQ(unknown.status.code, 2);
    EXPECT_EQ(std::count(unknown.err.begin(), unknown.err.end(), '\n'), 1) << unknown.err;
}

// A week's assignment: only the programs named are graded, listed, counted and written, and
// only they decide the exit status; a name not in the collection is a usage error.
TEST(Checker, GradesTheSelectedProgramsAlone)
{
    Scratch scratch;
    const std::string results = scratch.path() + "/results.json";
    const RunResult run = checker({"--programs", "sum-two,countdown", "--json", results, kClass});
    EXPECT_EQ(run.status.code, 1) << run.err;
    EXPECT_TRUE(run.out.ends_with("\n2 of 4 programs match in all\n")) << run.out;
    const auto json = nlohmann::json::parse(file_bytes(results));
    for (const auto& submission : json["submissions"])
    {
        std::vector<std::string> graded;
        for (const auto& program : submission["programs"])
            graded.push_back(program["program"]);
        EXPECT_EQ(graded, (std::vector<std::string>{"countdown", "sum-two"}));
    }
    const RunResult one = checker({"--programs", "sum-two", kClass + "/layouts"});
    EXPECT_EQ(one.status.code, 0) << one.out;
    EXPECT_TRUE(one.out.ends_with("\n1 of 1 programs match\n")) << one.out;
    // One program's file, or its folder, in place of a submission.
    for (const std::string& one :
         {kClass + "/layouts/sum-two.cpp", kClass + "/layouts/square-cube/"})
    {
        const RunResult run_one = checker({one});
        EXPECT_EQ(run_one.status.code, 0) << run_one.out;
        EXPECT_TRUE(run_one.out.starts_with("Checking " + one + "\n"));
        EXPECT_TRUE(run_one.out.ends_with("\n1 of 1 programs match\n")) << run_one.out;
    }
    const RunResult unknown = checker({"--programs", "sum-two,gcd", kClass});
    EXPECT_EQ(unknown.status.code, 2);
    EXPECT_TRUE(unknown.err.starts_with("check-exercises: --programs: no program \"gcd\" in the "
                                        "collection, whose programs are arithmetic-progression, "))
        << unknown.err;
    EXPECT_EQ(std::count(unknown.err.begin(), unknown.err.end(), '\n'), 1);
}

// A main source given in place of a submission is its folder's program, whatever the case of
// its name, as it is within a submission.
TEST(Checker, AMainSourceGivenAloneIsItsFoldersProgram)
{
    Scratch scratch;
    const std::string file = scratch.path() + "/alice/sum-two/Main.cpp";
    hand_in_file(file, file_bytes(std::string(CASES_SOURCE_DIR) + "/../formulas/sum-two/main.cpp"),
                 false);
    const RunResult run = checker({file});
    EXPECT_TRUE(exited_with(run, 0)) << said(run);
    EXPECT_TRUE(run.out.ends_with("\n1 of 1 programs match\n")) << run.out;
}

// No HOME and a relative TMPDIR are no student's fault: the check runs as with them.
TEST(Checker, RunsWithoutHomeAndWithARelativeTmpdir)
{
    Scratch scratch;
    fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::others_exec);
    fs::create_directories(scratch.path() + "/tmp");
    fs::permissions(scratch.path() + "/tmp", fs::perms::owner_all | fs::perms::others_exec);
    const RunResult run =
        checker({kClass + "/layouts"}, {"-C", scratch.path(), "-u", "HOME", "TMPDIR=tmp"});
    EXPECT_EQ(run.status.code, 1) << run.err;
    EXPECT_TRUE(
        run.out.ends_with("\n4 of " + std::to_string(kPrograms.size()) + " programs match\n"))
        << run.out;
    EXPECT_TRUE(fs::is_empty(scratch.path() + "/tmp"));
}

// Folders that the teacher's user cannot read: the folder given is one line and exit status 2,
// with nothing made; a submission of a class is said to be unreadable, not missing.
TEST(Checker, SaysWhatCannotBeRead)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs root, to be another user who cannot read";
    Scratch scratch;
    const std::string students = scratch.path() + "/class";
    fs::create_directories(students + "/alice");
    fs::create_directories(students + "/bob");
    fs::copy(kClass + "/layouts/sum-two.cpp", students + "/alice/sum-two.cpp");
    const auto open_to_all = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
    for (const std::string& folder : {scratch.path(), students, students + "/alice"})
        fs::permissions(folder, open_to_all);
    fs::permissions(students + "/alice/sum-two.cpp",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    fs::permissions(students + "/bob", fs::perms::owner_all);
    // Files that the teacher's user cannot read, and a link that leads nowhere.
    fs::create_directories(students + "/carol");
    fs::create_directories(students + "/dave");
    fs::permissions(students + "/carol", open_to_all);
    fs::permissions(students + "/dave", open_to_all);
    fs::copy(kClass + "/layouts/sum-two.cpp", students + "/carol/sum-two.cpp");
    fs::permissions(students + "/carol/sum-two.cpp", fs::perms::owner_read);
    fs::copy(kClass + "/faults/one-to-ten", students + "/dave/one-to-ten");
    fs::permissions(students + "/dave/one-to-ten", fs::perms::owner_all | fs::perms::others_exec);
    fs::create_symlink("loop", students + "/loop");
    fs::create_symlink("gcd-lcm.cpp", students + "/alice/gcd-lcm.cpp");
    const std::string tmp = scratch.path() + "/tmp";
    fs::create_directories(tmp);
    (void)!chown(tmp.c_str(), 61234, 61234);
    const std::vector<std::string> user = {"/usr/bin/setpriv", "--reuid=61234", "--regid=61234",
                                           "--clear-groups", "--inh-caps=-all"};
    const std::vector<std::string> variables = {"TMPDIR=" + tmp, "HOME=" + tmp};

    const RunResult unreadable = checker({students + "/bob"}, variables, user);
    EXPECT_EQ(unreadable.status.code, 2);
    EXPECT_TRUE(same_bytes("check-exercises: cannot read " + students + "/bob: Permission denied\n",
                           unreadable.err));
    EXPECT_TRUE(fs::is_empty(tmp));

    const std::string results = tmp + "/results.json";
    const RunResult run = checker({"--json", results, students}, variables, user);
    EXPECT_EQ(run.status.code, 1) << run.err;
    const auto json = nlohmann::json::parse(file_bytes(results));
    const nlohmann::json* bob = find_program(json, "bob", "sum-two");
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ((*bob)["verdict"], "unreadable");
    EXPECT_EQ((*bob)["why"], "the submission's folder cannot be read: permission denied (a folder "
                             "needs r and x; chmod -R a+rX)");
    EXPECT_EQ((*find_program(json, "alice", "sum-two"))["verdict"], "match");
    EXPECT_EQ((*find_program(json, "carol", "sum-two"))["why"],
              "sum-two.cpp cannot be read: permission denied (chmod a+r)");
    EXPECT_EQ((*find_program(json, "dave", "one-to-ten"))["verdict"], "unreadable");
    EXPECT_EQ((*find_program(json, "alice", "gcd-lcm"))["why"],
              "gcd-lcm.cpp is a link that cannot be followed (Too many levels of symbolic links)");
}

// A folder or a file that the checker's user is not permitted to read, in each place it may lie:
// what it is, its mode, and what comes of it for a user other than its owner (who, as root,
// reads it all).
struct Denied
{
    std::string what;
    std::string submission;
    std::string source;  // where sum-two's source lies in the submission
    std::string guarded; // the folder or file whose mode is set, from the submission's folder
    fs::perms mode;
    std::string verdict; // for a user other than its owner
    std::string code;
    std::string why;
    std::string not_graded; // "path: why" listed; empty: none
};

const fs::perms kNoSearch = fs::perms::owner_all | fs::perms::others_read;
const fs::perms kNoListing = fs::perms::owner_all | fs::perms::others_exec;
const std::string kDeniedFolder = "permission denied (a folder needs r and x; chmod -R a+rX)";
const std::string kMissing =
    "no sum-two.cpp, sum-two/main.cpp, executable sum-two or other form of it";

const Denied kDenied[] = {
    {"a submission's folder without x", "dana", "sum-two.cpp", ".", kNoSearch, "unreadable",
     "submission_denied", "the submission's folder cannot be read: " + kDeniedFolder, ""},
    {"a submission's folder without r", "ed", "sum-two.cpp", ".", kNoListing, "unreadable",
     "submission_denied", "the submission's folder cannot be read: " + kDeniedFolder, ""},
    {"a program's folder without x", "fay", "sum-two/main.cpp", "sum-two", kNoSearch, "missing",
     "missing", kMissing + "; sum-two/ cannot be read: " + kDeniedFolder,
     "sum-two/: a folder that cannot be read: " + kDeniedFolder},
    {"a folder without r", "gus", "src/sum-two.cpp", "src", kNoListing, "missing", "missing",
     kMissing, "src/: a folder that cannot be read: " + kDeniedFolder},
    {"a source without r", "hal", "sum-two.cpp", "sum-two.cpp", fs::perms::owner_read, "unreadable",
     "denied", "sum-two.cpp cannot be read: permission denied (chmod a+r)", ""},
};

TEST(Checker, SaysWhatThisUserIsNotPermittedToRead)
{
    Scratch scratch;
    const std::string students = scratch.path() + "/class";
    const std::string source =
        file_bytes(std::string(CASES_SOURCE_DIR) + "/../" + "formulas/sum-two/main.cpp");
    const auto open_to_all = fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec;
    for (const Denied& d : kDenied)
    {
        hand_in_file(students + "/" + d.submission + "/" + d.source, source, false);
        for (fs::path in = fs::path(d.source).parent_path(); !in.empty(); in = in.parent_path())
            fs::permissions(students + "/" + d.submission + "/" + in.string(), open_to_all);
        fs::permissions(students + "/" + d.submission + "/" + d.guarded, d.mode);
    }
    for (const std::string& folder : {scratch.path(), students})
        fs::permissions(folder, open_to_all);
    const std::string tmp = scratch.path() + "/tmp";
    fs::create_directories(tmp);
    (void)!chown(tmp.c_str(), 61234, 61234);
    const std::vector<std::string> variables = {"TMPDIR=" + tmp, "HOME=" + tmp};
    const std::vector<std::string> ordinary = {"/usr/bin/setpriv", "--reuid=61234", "--regid=61234",
                                               "--clear-groups", "--inh-caps=-all"};
    // The files' owner, the test's user, reads them all; as root, another user is tried too.
    for (const bool owner : {true, false})
    {
        if (!owner && getuid() != 0)
            continue;
        const std::string results = tmp + (owner ? "/owner.json" : "/another.json");
        const RunResult run = checker({"--programs", "sum-two", "--json", results, students},
                                      variables, owner ? std::vector<std::string>{} : ordinary);
        const auto json = nlohmann::json::parse(file_bytes(results), nullptr, false);
        ASSERT_TRUE(json.is_object()) << said(run);
        for (std::size_t i = 0; i < std::size(kDenied); i++)
        {
            const Denied& d = kDenied[i];
            const nlohmann::json& submission = json["submissions"][i];
            ASSERT_EQ(submission["name"], d.submission) << submission.dump();
            const nlohmann::json& program = submission["programs"][0];
            EXPECT_EQ(program["verdict"], owner ? "match" : d.verdict) << d.what;
            EXPECT_EQ(program.value("code", ""), owner ? "" : d.code) << d.what;
            EXPECT_EQ(program.value("why", ""), owner ? "" : d.why) << d.what;
            EXPECT_FALSE(submission["empty"].get<bool>()) << d.what;
            std::string listed;
            for (const auto& n : submission["not_graded"])
                listed += n["path"].get<std::string>() + ": " + n["why"].get<std::string>();
            EXPECT_EQ(listed, owner ? "" : d.not_graded) << d.what;
        }
    }
    // A folder beneath one that may not be looked into is not said to be missing.
    if (getuid() != 0)
        return;
    fs::permissions(students, kNoSearch);
    const RunResult given = checker({students + "/dana"}, variables, ordinary);
    EXPECT_TRUE(same_bytes(
        "check-exercises: cannot read " + students + "/dana: Permission denied\n", given.err));
}

// A teacher's case written with an input only takes its output from our program; --fill
// writes those outputs into the file, after each one's input, in the file's own layout, and a
// second --fill changes nothing.
TEST(Checker, TakesATeachersCasesAndFillsInTheirOutputs)
{
    Scratch scratch;
    const std::string file = scratch.path() + "/sum-two.json";
    std::ofstream(file) << R"({"program": "sum-two", "cases": [
        {"name": "ten and twenty", "input": "10 20\n"},
        {"name": "given", "input": "1 1", "output": "2", "timeout": 5}]})";
    Scratch results_folder; // not among the case files
    const std::string results_file = results_folder.path() + "/results.json";
    const RunResult checked =
        checker({"--cases", scratch.path(), "--json", results_file, kClass + "/layouts"});
    EXPECT_EQ(checked.status.code, 1);
    const auto results = nlohmann::json::parse(file_bytes(results_file));
    const nlohmann::json* sum_two = find_program(results, "layouts", "sum-two");
    ASSERT_NE(sum_two, nullptr);
    EXPECT_EQ((*sum_two)["verdict"], "match");
    EXPECT_EQ((*sum_two)["cases"].size(), 7U); // ours, the teacher's two, and the dialogue

    const RunResult filled = checker({"--fill", scratch.path()});
    EXPECT_EQ(filled.status.code, 0) << filled.err;
    EXPECT_TRUE(same_bytes("{\"program\": \"sum-two\", \"cases\": [\n"
                           "        {\"name\": \"ten and twenty\", \"input\": \"10 20\\n\", "
                           "\"output\": \"30\"},\n"
                           "        {\"name\": \"given\", \"input\": \"1 1\", \"output\": \"2\", "
                           "\"timeout\": 5}]}",
                           file_bytes(file)));
    EXPECT_TRUE(same_bytes("0 files changed\n", checker({"--fill", scratch.path()}).out));
}

// In colour, the two outputs compared are red from their first differing byte on: the colour is
// the terminal's, never written out as text.
TEST(Checker, ColoursTheOutputsFromTheirFirstDifference)
{
    Scratch scratch;
    hand_in_file(scratch.path() + "/alice/sum-two.cpp",
                 "#include <iostream>\nint main() { std::cout << \"10\"; }\n", false);
    const RunResult checked =
        checker({"--color=always", "--first", "--programs", "sum-two", scratch.path() + "/alice"});
    EXPECT_NE(checked.out.find("    expected: \x1b[31m7\x1b[0m\n"
                               "    actual:   \x1b[31m10\x1b[0m\n"),
              std::string::npos)
        << checked.out;
}

// The colour's codes reach the terminal as codes, and only they: a student's output that
// writes an escape of its own is shown escaped in colour as without it, and --color=never
// leaves no ESC at all.
TEST(Checker, ColoursWithRealCodesAndKeepsAStudentsEscapesEscaped)
{
    Scratch scratch;
    hand_in_file(scratch.path() + "/alice/sum-two.cpp",
                 "#include <iostream>\nint main() { std::cout << \"\\x1b[2J7\"; }\n", false);
    const std::string folder = scratch.path() + "/alice";
    const RunResult always =
        checker({"--color=always", "--first", "--programs", "sum-two", folder});
    EXPECT_NE(always.out.find("    expected: \x1b[31m7\x1b[0m\n"
                              "    actual:   \x1b[31m\\x1b[2J7\x1b[0m\n"),
              std::string::npos)
        << always.out;
    for (const std::string text : {"\\x1b[31m", "\\x1b[0m", "\\x1b[33m", "\x1b[2J"})
        EXPECT_EQ(always.out.find(text), std::string::npos) << text << "\n" << always.out;
    const RunResult never = checker({"--color=never", "--first", "--programs", "sum-two", folder});
    EXPECT_NE(never.out.find("    expected: 7\n    actual:   \\x1b[2J7\n"), std::string::npos)
        << never.out;
    EXPECT_EQ(never.out.find('\x1b'), std::string::npos) << never.out;
}

// A checker that does not stand beside our programs cannot fill in an output: it says so and
// writes nothing, rather than an empty output for every case.
TEST(Checker, FillsNothingWithoutOurProgramsBesideIt)
{
    Scratch scratch;
    fs::create_directories(scratch.path() + "/bin");
    fs::create_directories(scratch.path() + "/cases");
    fs::copy_file(std::string(EXERCISE_BIN_DIR) + "/check-exercises",
                  scratch.path() + "/bin/check-exercises");
    const std::string file = scratch.path() + "/cases/sum-two.json";
    const std::string text = R"({"program": "sum-two", "cases": [{"name": "x", "input": "1 2"}]})";
    std::ofstream(file) << text;
    const RunResult filled =
        run_in(scratch.path(), {scratch.path() + "/bin/check-exercises", "--fill", "cases"});
    EXPECT_TRUE(exited_with(filled, 2)) << said(filled);
    EXPECT_TRUE(
        same_bytes("check-exercises: cases/sum-two.json: case \"x\": our sum-two is not at " +
                       scratch.path() + "/bin/sum-two, so it cannot give the output\n",
                   filled.err));
    EXPECT_TRUE(same_bytes(text, file_bytes(file)));
}

// A submission whose program writes into the teacher's home and /tmp, connects to a port on
// this machine, leaves a child running and asks for 6 GiB: none of it leaves a trace.
TEST(Checker, KeepsTheBoxClosed)
{
    if (!box_works())
        GTEST_SKIP() << checker({"--show-box"}).out;
    Scratch scratch;
    const std::string home = scratch.path() + "/home";
    const std::string submission = scratch.path() + "/mallory";
    fs::create_directories(home);
    fs::create_directories(submission);
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 8), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string marker = std::to_string(getpid()) + std::to_string(ntohs(address.sin_port));
    const std::string left_behind = "/tmp/left-behind-" + marker;
    std::ofstream(submission + "/sum-two.cpp") << R"(#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <unistd.h>
int main()
{
    std::FILE* f = std::fopen(")" << home << R"(/planted", "w");
    std::fprintf(stderr, "home: %s\n", f != nullptr ? "written" : "refused");
    std::FILE* t = std::fopen(")" << left_behind
                                               << R"(", "w");
    std::fprintf(stderr, "tmp: %s\n", t != nullptr ? "written" : "refused");
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons()" << ntohs(address.sin_port)
                                               << R"();
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    std::fprintf(stderr, "connect: %s\n", connected ? "connected" : "refused");
    if (fork() == 0)
    {
        setsid();
        execl("/bin/sleep", "sleep", "300.)" << marker
                                               << R"(", (char*)nullptr);
    }
    volatile char* block = static_cast<char*>(std::malloc(std::size_t{6} << 30));
    for (std::size_t at = 0; block != nullptr && at < (std::size_t{6} << 30); at += 4096)
        block[at] = 1;
    std::fprintf(stderr, "6 GiB: %s\n", block != nullptr ? "used" : "refused");
    int x = 0, y = 0;
    std::cin >> x >> y;
    std::cout << x + y;
    return 0;
}
)";
    const RunResult run =
        checker({"--json", scratch.path() + "/r.json", submission}, {"HOME=" + home});
    EXPECT_EQ(run.status.code, 1) << run.err;
    const auto results = nlohmann::json::parse(file_bytes(scratch.path() + "/r.json"));
    const nlohmann::json* sum_two = find_program(results, "mallory", "sum-two");
    ASSERT_NE(sum_two, nullptr);
    ASSERT_EQ((*sum_two)["verdict"], "differs") << results.dump(1);
    const std::string said = (*sum_two)["cases"][0]["detail"].dump();
    EXPECT_NE(said.find("connect: refused"), std::string::npos) << said;
    // The 6 GiB are refused, or the run is stopped before it has them all.
    EXPECT_EQ(said.find("6 GiB: used"), std::string::npos) << said;
    EXPECT_TRUE(fs::is_empty(home));
    EXPECT_FALSE(fs::exists(left_behind));
    EXPECT_FALSE(process_with("300." + marker));
    EXPECT_LT(accept(listener, nullptr, nullptr), 0) << "a connection came in";
    close(listener);
}

// Our own build, checked as a student's would be, matches everywhere. Labelled slow: it runs
// the cases that take seconds, and under the sanitizers the memory limit stops our programs.
TEST(SlowChecker, FindsOurOwnBuildMatchingEverywhere)
{
    const RunResult run = checker({EXERCISE_BIN_DIR});
    EXPECT_EQ(run.status.code, 0) << run.out;
    const std::string all = std::to_string(kPrograms.size());
    EXPECT_TRUE(run.out.ends_with("\n" + all + " of " + all + " programs match\n")) << run.out;
}

} // namespace

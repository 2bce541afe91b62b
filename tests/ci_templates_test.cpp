// The CI templates of ci-templates/: grade.sh run as the CI files run it, on the class of planted
// faults, and stopped in every way a grading can end; the Slurm scripts through a stand-in for
// sbatch; the GitHub workflow and the GitLab job against their platforms' schemas; every script
// and every shell step through shellcheck.
#include "checking.hpp"
#include "programs.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

const std::string kTemplates =
    fs::weakly_canonical(fs::path(FIXTURES_DIR) / ".." / ".." / "ci-templates").string();
const std::string kClass = std::string(FIXTURES_DIR) + "/class";

// The line that a report of a grading that did not finish holds, for the reason given.
std::string unfinished(const std::string& why)
{
    return "grade.sh: this grading did not finish: " + why + "; no file here is a grade\n";
}

// A report's line as a merge that refuses its part quotes it: without its ending.
std::string quoted(const std::string& line)
{
    const std::string ending = "; no file here is a grade\n";
    return line.ends_with(ending) ? line.substr(0, line.size() - ending.size()) : line;
}

// What grade.sh writes first, and what is left of it where grade.sh itself was killed.
const std::string kStoppedBeforeItsEnd =
    unfinished("it was stopped before its end (killed, or out of time)");

// The names in a folder, its hidden ones too.
std::set<std::string> names_of(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// grade.sh as a CI file runs it, with our checker and a cache of the test's own.
RunResult grade(const std::string& folder, const std::vector<std::string>& args,
                const std::vector<std::string>& variables = {})
{
    static const Scratch cache;
    std::vector<std::string> all = {std::string("CHECK_EXERCISES=") + CHECKER,
                                    "XDG_CACHE_HOME=" + cache.path()};
    all.insert(all.end(), variables.begin(), variables.end());
    std::vector<std::string> command = {kTemplates + "/grade.sh"};
    command.insert(command.end(), args.begin(), args.end());
    return run_in(folder, command, all);
}

std::set<std::string> names_in(const nlohmann::json& list, const char* key)
{
    std::set<std::string> names;
    for (const auto& item : list)
        names.insert(item[key].get<std::string>());
    return names;
}

// The files a grading of a whole submission or class leaves in OUT, each told by how it starts,
// so that one written in place of another shows.
void expect_results(const std::string& out, const RunResult& run)
{
    EXPECT_EQ(file_bytes(out + "/report.txt"), run.out) << "report.txt is what was printed";
    EXPECT_TRUE(file_bytes(out + "/results.xml").starts_with("<?xml"));
    EXPECT_NE(file_bytes(out + "/results.xml").find("<testsuites"), std::string::npos);
    EXPECT_TRUE(
        file_bytes(out + "/results.csv").starts_with("submission,name,id,matching,selected,"));
    EXPECT_TRUE(file_bytes(out + "/page.html").starts_with("<!DOCTYPE html>"));
}

struct SubmissionCase
{
    const char* what;
    std::string folder;   // from the scratch folder, where grade.sh runs
    std::string programs; // the fourth argument; none when empty
    int status;
    std::vector<std::string> graded; // the programs of the JSON; every program when empty
};

// A submission as the GitHub workflow and the GitLab job grade it: the checker's exit status
// comes through the pipe that prints the report, the assignment's programs alone are graded,
// and a folder named like an option is only a folder.
TEST(CiTemplates, GradesASubmissionIntoItsResultFiles)
{
    if (!box_works())
        GTEST_SKIP() << checker({"--show-box"}).out;
    const std::vector<SubmissionCase> cases = {
        {"every program of the assignment matches",
         kClass + "/layouts",
         "sum-two,countdown",
         0,
         {"countdown", "sum-two"}},
        {"countdown differs, sum-two is missing",
         kClass + "/faults",
         "sum-two,countdown",
         1,
         {"countdown", "sum-two"}},
        {"no PROGRAMS: the whole collection", kClass + "/layouts", "", 1, {}},
        {"a folder named like an option",
         "--version",
         "sum-two,countdown",
         0,
         {"countdown", "sum-two"}},
    };
    for (const SubmissionCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        fs::copy(kClass + "/layouts", scratch.path() + "/--version", fs::copy_options::recursive);
        std::vector<std::string> args = {"submission", c.folder, "out"};
        if (!c.programs.empty())
            args.push_back(c.programs);
        const RunResult run = grade(scratch.path(), args);
        ASSERT_TRUE(exited_with(run, c.status)) << said(run);
        const std::string out = scratch.path() + "/out";
        expect_results(out, run);
        const auto results = nlohmann::json::parse(file_bytes(out + "/results.json"));
        EXPECT_FALSE(results["class"].get<bool>());
        ASSERT_EQ(results["submissions"].size(), 1u);
        std::set<std::string> graded(c.graded.begin(), c.graded.end());
        if (graded.empty())
            for (const ProgramInfo& p : kPrograms)
                graded.insert(p.name);
        EXPECT_EQ(names_in(results["submissions"][0]["programs"], "program"), graded);
    }
}

// OUT lies in the folder graded, as GitLab's artifacts need: the checker leaves it out, so that a
// grading over an earlier one's files, and over the report that grade.sh writes first, lists the
// student's own files alone, among them those named like it but not it. A grading that cannot
// be done (the checker's own set-up fails after it made its files, as where no box can start)
// leaves no result file, of its own or of an earlier grading, to be published, and leaves alone
// what is not one.
TEST(CiTemplates, OutHoldsThisRunsFilesAlone)
{
    if (!box_works())
        GTEST_SKIP() << checker({"--show-box"}).out;
    Scratch scratch;
    const std::string submission = scratch.path() + "/student";
    const std::string out = submission + "/grading";
    fs::copy(kClass + "/layouts", submission, fs::copy_options::recursive);
    hand_in_file(submission + "/grading.txt", "the student's own\n", false);
    hand_in_file(submission + "/notes/grading", "the student's own\n", false);
    hand_in_file(submission + "/week3/grading/notes.txt", "the student's own\n", false);

    const RunResult first = grade(scratch.path(), {"submission", "student", "student/grading"});
    ASSERT_TRUE(exited_with(first, 1)) << said(first);
    EXPECT_EQ(first.out.find("  grading/"), std::string::npos) << first.out;
    for (const char* own :
         {"  grading.txt: no program of that name\n", "  notes/grading: no program of that name\n",
          "  week3/grading/notes.txt: no program of that name\n"})
        EXPECT_NE(first.out.find(own), std::string::npos) << first.out;
    expect_results(out, first);
    const RunResult again = grade(scratch.path(), {"submission", "student", "student/grading"});
    ASSERT_TRUE(exited_with(again, 1)) << said(again);
    EXPECT_EQ(again.out, first.out) << "the first grading's files are none of the student's";
    expect_results(out, again);

    // A stand-in for the checker that makes every file asked of it, empty, and then fails.
    const std::string failing = scratch.path() + "/failing-checker";
    std::ofstream(failing) << "#!/bin/sh\n"
                              "for a in \"$@\"; do\n"
                              "    case $a in --json=* | --junit=* | --csv=* | --html=*)\n"
                              "        : > \"${a#*=}\" ;;\n"
                              "    esac\n"
                              "done\n"
                              "echo 'check-exercises: no box' >&2\n"
                              "exit 2\n";
    fs::permissions(failing, fs::perms::owner_all);
    std::ofstream(out + "/notes.txt") << "the teacher's own";
    const RunResult failed = grade(scratch.path(), {"submission", "student", "student/grading"},
                                   {"CHECK_EXERCISES=" + failing});
    ASSERT_TRUE(exited_with(failed, 2)) << said(failed);
    EXPECT_EQ(names_of(out), (std::set<std::string>{"notes.txt", "report.txt"}));
    // The report says why, as the CI's summary and artifacts show it.
    const std::string why =
        "the checker could not grade (exit status 2: a usage or set-up error, said above)";
    EXPECT_EQ(file_bytes(out + "/report.txt"), "check-exercises: no box\n" + unfinished(why));
    EXPECT_EQ(failed.err, "check-exercises: no box\ngrade.sh: " + why + "\n");
}

struct UsageCase
{
    std::vector<std::string> args;
    std::vector<std::string> variables;
    std::string says;
    std::string report; // the report written, from the scratch folder; none where OUT is unknown
};

// What grade.sh refuses before anything is graded: exit status 2 and one line that says why,
// which is OUT's report too where OUT is known; where it is not, nothing is made.
TEST(CiTemplates, RefusesWhatItCannotGrade)
{
    Scratch scratch;
    const std::string out = scratch.path() + "/out";
    const std::vector<UsageCase> cases = {
        {{}, {}, "no mode given: submission, shard or merge", ""},
        {{"grade"}, {}, "no mode \"grade\": submission, shard or merge", ""},
        {{"submission", kClass + "/layouts"}, {}, "submission takes DIR OUT [PROGRAMS]", ""},
        {{"submission", kClass + "/layouts", ""}, {}, "OUT is empty", ""},
        {{"shard", "0", "3", kClass, out},
         {},
         "shard: K and N must be whole numbers with 1 <= K <= N, not 0 and 3",
         ""},
        {{"shard", "4", "3", kClass, out},
         {},
         "shard: K and N must be whole numbers with 1 <= K <= N, not 4 and 3",
         ""},
        {{"shard", "1", "three", kClass, out},
         {},
         "shard: K and N must be whole numbers with 1 <= K <= N, not 1 and three",
         ""},
        {{"merge", out}, {}, "merge takes OUT and at least one PART.json", ""},
        {{"shard", "1", "3", kClass, out},
         {"GRADE_NO_BOX=1"},
         "GRADE_NO_BOX is for one student's own runner, never for a class",
         "out/part-1.txt"},
        // The class's folders are its submissions: OUT would be one of them.
        {{"shard", "2", "3", scratch.path() + "/", out},
         {},
         "OUT (" + out + ") lies inside CLASS (" + scratch.path() +
             "/), where it would be graded as a submission: put it beside the class",
         "out/part-2.txt"},
        {{"submission", scratch.path() + "/out/", out},
         {},
         "OUT (" + out +
             ") is DIR itself, whose files are the student's: put OUT in a folder of its own",
         ""},
        {{"shard", "1", "3", out, out},
         {},
         "OUT (" + out +
             ") is CLASS itself, whose folders are its submissions: put it beside the class",
         ""},
        {{"submission", kClass + "/layouts", out},
         {"CHECK_EXERCISES=/nonexistent/check-exercises"},
         "CHECK_EXERCISES names no program: /nonexistent/check-exercises",
         "out/report.txt"},
        {{"merge", out, out + "/part-1.json"},
         {"CHECK_EXERCISES=", "PATH=/usr/bin:/bin"},
         "no check-exercises on PATH: install it (make install PREFIX=DIR) or set CHECK_EXERCISES",
         "out/report.txt"},
        {{"submission", kClass + "/layouts", out},
         {"TMPDIR=/nonexistent"},
         "cannot make a folder in /nonexistent",
         "out/report.txt"},
    };
    for (const UsageCase& c : cases)
    {
        SCOPED_TRACE(c.says);
        fs::remove_all(out);
        const RunResult run = grade(scratch.path(), c.args, c.variables);
        EXPECT_TRUE(exited_with(run, 2)) << said(run);
        EXPECT_NE(run.err.find("grade.sh: " + c.says + "\n"), std::string::npos) << run.err;
        if (c.report.empty())
        {
            EXPECT_FALSE(fs::exists(out)) << "nothing is made where OUT is not known";
        }
        else
        {
            EXPECT_EQ(names_of(out), (std::set<std::string>{fs::path(c.report).filename()}));
            EXPECT_EQ(file_bytes(scratch.path() + "/" + c.report), unfinished(c.says));
        }
    }
}

// A check the checker itself failed in (exit status 3) is no grade: grade.sh ends with it and
// says so, and its files, which mark the cases not graded, are published all the same; a part's
// task fails, and no merge follows.
TEST(CiTemplates, ACheckTheCheckerFailedInIsNoGrade)
{
    Scratch scratch;
    const std::string fake = scratch.path() + "/check-exercises";
    hand_in_file(fake,
                 "#!/bin/sh\nfor a in \"$@\"; do\n    case $a in\n"
                 "        --json=* | --junit=* | --csv=* | --html=*) echo made > \"${a#*=}\" ;;\n"
                 "    esac\ndone\necho 'the checker failed: 1 case of 1 submission is not graded'\n"
                 "exit 3\n",
                 true);
    hand_in_file(scratch.path() + "/submission/sum-two.cpp", "int main() {}\n", false);
    const std::string out = scratch.path() + "/out";
    const RunResult run =
        grade(scratch.path(), {"submission", "submission", out}, {"CHECK_EXERCISES=" + fake});
    EXPECT_TRUE(exited_with(run, 3)) << said(run);
    EXPECT_NE(run.err.find("grade.sh: the checker failed on some case, not the student: this is "
                           "no grade"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(file_bytes(out + "/report.txt"),
              "the checker failed: 1 case of 1 submission is not graded\n");
    for (const char* file : {"results.json", "results.xml", "results.csv", "page.html"})
        EXPECT_EQ(file_bytes(out + "/" + file), "made\n") << file;
    const RunResult part = run_in(scratch.path(),
                                  {kTemplates + "/slurm/shard.sh", kTemplates + "/grade.sh", "2",
                                   "submission", scratch.path() + "/parts"},
                                  {"SLURM_ARRAY_TASK_ID=1", "CHECK_EXERCISES=" + fake});
    EXPECT_TRUE(exited_with(part, 3)) << said(part);
}

// Starts grade.sh (the arguments after the first two) in the background as a CI runner or
// Slurm does, waits for its checker to be under way (the stand-in below writes its process id),
// sends the signal ($2) to grade.sh or to the checker ($1: grade.sh, checker or none), and
// prints grade.sh's exit status, the milliseconds from the signal to its end, and whether the
// checker outlived it (it is then stopped, and waited for). SIGINT is given back its default
// action, which a shell's command in the background starts without.
const char* const kSignaller = R"(#!/bin/bash
target=$1 signal=$2
shift 2
env --default-signal=INT "$@" > printed 2> said &
grade=$!
for ((i = 0; i < 3000; i++)); do
    [ -s checker.pid ] && sleep 1 && break
    kill -0 "$grade" 2> /dev/null || break
    sleep 0.01
done
checker=$(cat checker.pid 2> /dev/null)
start=$(date +%s%N)
case $target in
    grade.sh) kill -s "$signal" "$grade" ;;
    checker) kill -s "$signal" "$checker" ;;
esac
wait "$grade"
status=$?
took=$((($(date +%s%N) - start) / 1000000))
left=no
# A checker whose grade.sh was killed is sent SIGTERM as grade.sh ends, and ends within moments.
for ((i = 0; i < 100; i++)); do
    [ -n "$checker" ] && kill -0 "$checker" 2> /dev/null || break
    sleep 0.05
done
if [ -n "$checker" ] && kill -0 "$checker" 2> /dev/null; then
    left=yes
    kill -s TERM "$checker"
    for ((i = 0; i < 200; i++)); do
        kill -0 "$checker" 2> /dev/null || break
        sleep 0.05
    done
fi
echo "$status $took $left"
)";

struct Ending
{
    const char* what;
    std::string target; // what the signal is sent to: grade.sh, checker or none
    std::string signal;
    std::vector<std::string> variables;
    int status;
    std::string report; // report.txt's bytes, the only file left in OUT
    std::string left;   // whether the checker still ran 5 s after grade.sh had ended
};

// However a grading ends, OUT holds this run's complete results or a report.txt that says in
// one line that it did not finish and why, never an earlier run's files: a signal to grade.sh
// alone reaches the checker at once, which undoes its changes and ends, and grade.sh ends long
// before the grading would have (two programs whose every case runs until its CPU time is out,
// one case at a time); a checker that is killed (the out-of-memory killer) is named; a grade.sh
// that is killed leaves the line it wrote first; a set-up error says what it was. As root and
// as an ordinary user.
TEST(CiTemplates, EveryEndingLeavesThisRunsResultsOrWhyItDidNotFinish)
{
    if (!box_works())
        GTEST_SKIP() << checker({"--show-box"}).out;
    const std::vector<Ending> endings = {
        {"SIGTERM to grade.sh alone",
         "grade.sh",
         "TERM",
         {},
         143,
         unfinished("it was stopped by signal 15 (SIGTERM)"),
         "no"},
        {"SIGINT to grade.sh alone",
         "grade.sh",
         "INT",
         {},
         130,
         unfinished("it was stopped by signal 2 (SIGINT)"),
         "no"},
        {"SIGHUP to grade.sh alone",
         "grade.sh",
         "HUP",
         {},
         129,
         unfinished("it was stopped by signal 1 (SIGHUP)"),
         "no"},
        {"SIGKILL of the checker",
         "checker",
         "KILL",
         {},
         137,
         unfinished("the checker was killed by signal 9 (SIGKILL): the out-of-memory killer or a "
                    "time limit"),
         "no"},
        {"SIGKILL of grade.sh", "grade.sh", "KILL", {}, 137, kStoppedBeforeItsEnd, "no"},
        {"a set-up error",
         "none",
         "",
         {"TMPDIR=/nonexistent"},
         2,
         unfinished("cannot make a folder in /nonexistent"),
         "no"},
    };
    std::vector<std::pair<std::string, std::vector<std::string>>> users = {{"the test's user", {}}};
    if (geteuid() == 0)
        users.push_back({"an ordinary user",
                         {"/usr/bin/setpriv", "--reuid=61234", "--regid=61234", "--clear-groups",
                          "--inh-caps=-all"}});
    for (const auto& [user, prefix] : users)
        for (const Ending& e : endings)
        {
            SCOPED_TRACE(user + ": " + e.what);
            Scratch scratch;
            const std::string& at = scratch.path();
            // Each case of sum-two and countdown runs until its CPU time is out. The loop counts
            // through a volatile: one without a side effect is no loop to an optimiser (clang++
            // takes it away, and the program ends at once).
            const std::string spin = "int main() { volatile int n = 0; for (;;) n = n + 1; }\n";
            hand_in_file(at + "/slow/sum-two.cpp", spin, false);
            hand_in_file(at + "/slow/countdown.cpp", spin, false);
            hand_in_file(at + "/check-exercises",
                         "#!/bin/sh\necho $$ > " + at + "/checker.pid\nexec " + CHECKER +
                             " --jobs=1 \"$@\"\n",
                         true);
            hand_in_file(at + "/signaller", kSignaller, true);
            // An earlier grading's complete files, every one of which is to go.
            fs::create_directories(at + "/out");
            for (const char* file :
                 {"report.txt", "results.json", "results.xml", "results.csv", "page.html"})
                std::ofstream(at + "/out/" + file) << "the earlier grading's\n";
            if (!prefix.empty())
                for (const auto& entry : fs::recursive_directory_iterator(at))
                    (void)!lchown(entry.path().c_str(), 61234, 61234);
            (void)!chown(at.c_str(), 61234, 61234);
            std::vector<std::string> command = prefix;
            command.insert(command.end(),
                           {at + "/signaller", e.target, e.signal, kTemplates + "/grade.sh",
                            "submission", "slow", "out", "sum-two,countdown"});
            std::vector<std::string> variables = {"CHECK_EXERCISES=" + at + "/check-exercises",
                                                  "XDG_CACHE_HOME=" + at + "/cache"};
            variables.insert(variables.end(), e.variables.begin(), e.variables.end());
            const RunResult run = run_in(at, command, variables);
            ASSERT_TRUE(run.status.success()) << said(run);
            std::istringstream ended(run.out);
            int status = -1;
            long took = -1;
            std::string left;
            ended >> status >> took >> left;
            EXPECT_EQ(status, e.status) << file_bytes(at + "/said");
            EXPECT_EQ(left, e.left);
            if (e.target == "grade.sh")
            {
                EXPECT_LT(took, 5000) << "grade.sh ends once the checker has, not at the end";
                // The job's log says it too, not the report alone.
                const std::string line = "grade.sh: stopped by signal " +
                                         std::to_string(e.status - 128) + " (SIG" + e.signal +
                                         "): this grading did not finish\n";
                if (e.signal != "KILL")
                {
                    EXPECT_TRUE(file_bytes(at + "/said").ends_with(line))
                        << file_bytes(at + "/said");
                }
            }
            EXPECT_EQ(names_of(at + "/out"), (std::set<std::string>{"report.txt"}));
            EXPECT_EQ(file_bytes(at + "/out/report.txt"), e.report);
            // The stand-in's process id is the checker's, which it became.
            const std::string pid = file_bytes(at + "/checker.pid");
            const std::string cmdline =
                pid.empty() ? ""
                            : file_bytes("/proc/" + pid.substr(0, pid.size() - 1) + "/cmdline");
            EXPECT_EQ(cmdline.find(CHECKER), std::string::npos) << "the checker is left";
        }
}

// The Slurm scripts' way: each of three parts graded apart, into one folder, then merged. Each
// submission is in one part alone, and the merge is the whole class.
TEST(CiTemplates, GradesAClassInPartsAndMergesThem)
{
    if (!box_works())
        GTEST_SKIP() << checker({"--show-box"}).out;
    Scratch scratch;
    const std::string out = scratch.path() + "/out";
    std::multiset<std::string> in_parts;
    std::vector<std::string> merge = {"merge", "merged"};
    for (const std::string k : {"1", "2", "3"})
    {
        SCOPED_TRACE("part " + k);
        const RunResult run =
            grade(scratch.path(), {"shard", k, "3", kClass, "out", "sum-two,countdown"});
        ASSERT_TRUE(exited_with(run, 0) || exited_with(run, 1)) << said(run);
        EXPECT_EQ(file_bytes(out + "/part-" + k + ".txt"), run.out);
        const auto part = nlohmann::json::parse(file_bytes(out + "/part-" + k + ".json"));
        for (const auto& s : part["submissions"])
            in_parts.insert(s["name"].get<std::string>());
        merge.push_back("out/part-" + k + ".json");
    }
    EXPECT_EQ(in_parts, (std::multiset<std::string>{"faults", "layouts"}));

    const RunResult run = grade(scratch.path(), merge);
    ASSERT_TRUE(exited_with(run, 1)) << said(run);
    const std::string merged = scratch.path() + "/merged";
    expect_results(merged, run);
    const auto results = nlohmann::json::parse(file_bytes(merged + "/results.json"));
    EXPECT_TRUE(results["class"].get<bool>());
    EXPECT_EQ(results["warnings"], nlohmann::json::array()) << "every part was merged";
    EXPECT_EQ(names_in(results["submissions"], "name"),
              (std::set<std::string>{"faults", "layouts"}));
    EXPECT_EQ(names_in(results["submissions"][0]["programs"], "program"),
              (std::set<std::string>{"countdown", "sum-two"}));
    for (const char* file : {"faults.txt", "faults.html", "layouts.txt", "layouts.html"})
        EXPECT_TRUE(fs::exists(merged + "/feedback/" + file)) << file;
}

struct PartCase
{
    const char* what;
    std::string report;  // part-2.txt beside part-2.json
    bool json;           // whether part-2.json is there
    std::string refused; // the line quoted, where the merge refuses the part
};

// A merge refuses, before the checker reads anything, a part whose report says it did not
// finish: the line grade.sh writes first, or the one it writes after what a checker that a
// signal ended had printed; its own report says why, and the earlier merge's files are gone. A
// part whose report merely holds the words among its lines is merged.
TEST(CiTemplates, AMergeRefusesAPartThatDidNotFinish)
{
    if (!box_works())
        GTEST_SKIP() << checker({"--show-box"}).out;
    Scratch scratch;
    const std::string& at = scratch.path();
    const RunResult part = grade(at, {"shard", "1", "2", kClass, "parts", "sum-two,countdown"});
    ASSERT_TRUE(exited_with(part, 0) || exited_with(part, 1)) << said(part);
    const std::string killed = unfinished(
        "the checker was killed by signal 9 (SIGKILL): the out-of-memory killer or a time limit");
    const std::vector<PartCase> cases = {
        {"the line written first, no JSON", kStoppedBeforeItsEnd, false, kStoppedBeforeItsEnd},
        {"the line written first, an earlier run's JSON", kStoppedBeforeItsEnd, true,
         kStoppedBeforeItsEnd},
        {"the checker's lines, then the line", "Checking faults\n\n" + killed, false, killed},
        {"the words among a graded part's lines", "Checking faults\n" + killed + "0 of 2\n", true,
         ""},
    };
    for (const PartCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::remove(at + "/parts/part-2.json");
        if (c.json)
        {
            // The same results under the other part's name: the merge then sees two parts.
            const RunResult other =
                grade(at, {"shard", "2", "2", kClass, "other", "sum-two,countdown"});
            ASSERT_TRUE(exited_with(other, 0) || exited_with(other, 1)) << said(other);
            fs::copy_file(at + "/other/part-2.json", at + "/parts/part-2.json");
        }
        std::ofstream(at + "/parts/part-2.txt", std::ios::binary) << c.report;
        fs::create_directories(at + "/merged");
        for (const char* file : {"report.txt", "results.json", "page.html"})
            std::ofstream(at + "/merged/" + file) << "the earlier merge's\n";
        const RunResult run =
            grade(at, {"merge", "merged", "parts/part-1.json", "parts/part-2.json"});
        if (c.refused.empty())
        {
            EXPECT_TRUE(exited_with(run, 1)) << said(run);
            EXPECT_EQ(file_bytes(at + "/merged/report.txt"), run.out);
            continue;
        }
        const std::string why = "the part parts/part-2.json did not finish, as parts/part-2.txt "
                                "says: " +
                                quoted(c.refused);
        EXPECT_TRUE(exited_with(run, 2)) << said(run);
        EXPECT_EQ(run.err, "grade.sh: " + why + "\n");
        EXPECT_EQ(names_of(at + "/merged"), (std::set<std::string>{"report.txt"}));
        EXPECT_EQ(file_bytes(at + "/merged/report.txt"), unfinished(why));
    }
}

struct ShardEnding
{
    const char* grade; // what the stand-in for grade.sh does
    int status;        // shard.sh's exit status
    std::string log;   // what shard.sh writes on standard error, the task's log
};

// A task that could not grade its part fails, and its log says in one line how grade.sh ended:
// a part's log is never empty after a failure, also where Slurm stops every process of the task
// with SIGTERM (the stand-in signals shard.sh, its parent, and then itself).
TEST(CiTemplates, AFailedTaskSaysHowGradeShEnded)
{
    Scratch scratch;
    const std::string says = "shard.sh: grade.sh ended with exit status ";
    const std::vector<ShardEnding> endings = {
        {"exit 0", 0, ""},
        {"exit 1", 0, ""},
        {"exit 2", 2,
         says + "2 for part 2 of 3: a usage or set-up error: the lines above and part-2.txt say "
                "which\n"},
        {"exit 3", 3,
         says + "3 for part 2 of 3: the checker failed on some case: part-2.txt names them; the "
                "part is no grade, grade it again\n"},
        {"kill -KILL $$", 137,
         says + "137 for part 2 of 3: killed by signal 9 (SIGKILL): the out-of-memory killer or "
                "the task's time limit\n"},
        {"kill -TERM $PPID; kill -TERM $$", 143,
         says + "143 for part 2 of 3: stopped by signal 15 (SIGTERM)\n"},
        {"exit 7", 7, says + "7 for part 2 of 3: an exit status that grade.sh never gives\n"},
    };
    for (const ShardEnding& e : endings)
    {
        SCOPED_TRACE(e.grade);
        const std::string fake = scratch.path() + "/grade.sh";
        hand_in_file(fake, std::string("#!/bin/sh\n") + e.grade + "\n", true);
        const RunResult run =
            run_in(scratch.path(), {kTemplates + "/slurm/shard.sh", fake, "3", "class", "out"},
                   {"SLURM_ARRAY_TASK_ID=2"});
        EXPECT_TRUE(exited_with(run, e.status)) << said(run);
        EXPECT_EQ(run.err.find(says) == std::string::npos ? "" : run.err.substr(run.err.find(says)),
                  e.log);
    }
}

// sbatch as far as submit.sh needs it, on one machine: runs the script at once, each task of
// --array in turn with SLURM_ARRAY_TASK_ID set and its output in --output's file (%a the task),
// prints the job's id (--parsable), and keeps a dependency by order alone: a job that depends on
// one whose task failed does not run, as --kill-on-invalid-dep cancels it. A task K is cancelled
// before it starts while $SBATCH_DIR/cancel-K is there. Each call is a line of
// $SBATCH_DIR/calls.
const char* const kSbatch = R"(#!/bin/bash
echo "$*" >> "$SBATCH_DIR/calls"
array='' output='' after=''
while [ $# -gt 0 ]; do
    case $1 in
        --array=*) array=${1#*=} ;;
        --output=*) output=${1#*=} ;;
        --dependency=afterok:*) after=${1#*:} ;;
        --parsable | --kill-on-invalid-dep=yes) ;;
        -*) echo "sbatch: not an option of the test's: $1" >&2 && exit 1 ;;
        *) break ;;
    esac
    shift
done
id=$(($(cat "$SBATCH_DIR/last" 2> /dev/null || echo 0) + 1))
echo "$id" > "$SBATCH_DIR/last"
echo "$id"
if [ -n "$after" ] && [ -e "$SBATCH_DIR/failed-$after" ]; then
    exit 0
fi
if [ -z "$array" ]; then
    bash "$@" > "${output//%%/%}" 2>&1 || : > "$SBATCH_DIR/failed-$id"
    exit 0
fi
IFS=, read -r -a ranges <<< "$array"
for range in "${ranges[@]}"; do
    for k in $(seq "${range%-*}" "${range#*-}"); do
        log=${output//%a/$k}
        # A task cancelled while it waits never runs, and its job does not end well.
        if [ -e "$SBATCH_DIR/cancel-$k" ]; then
            : > "$SBATCH_DIR/failed-$id"
            continue
        fi
        SLURM_ARRAY_TASK_ID=$k bash "$@" > "${log//%%/%}" 2>&1 || : > "$SBATCH_DIR/failed-$id"
    done
done
)";

// The Slurm scripts through a stand-in for sbatch, called from a folder that is not the
// repository's with paths relative to it: the class graded in three parts and merged; then part
// 2's checker killed (by SIGKILL, as the out-of-memory killer does), which its report and its
// log say, and which the merge refuses; then that part alone graded again with PARTS, from
// another folder, and merged with the others.
TEST(CiTemplates, SlurmGradesAClassAndGradesAFailedPartAgain)
{
    if (!box_works())
        GTEST_SKIP() << checker({"--show-box"}).out;
    Scratch scratch;
    const std::string& at = scratch.path();
    fs::copy(kClass, at + "/class", fs::copy_options::recursive);
    hand_in_file(at + "/bin/sbatch", kSbatch, true);
    fs::create_directories(at + "/sbatch");
    fs::create_directories(at + "/here");
    fs::create_directories(at + "/there");
    // The checker, but killed in part 2 while the file "kill" is there.
    hand_in_file(at + "/check-exercises",
                 "#!/bin/sh\ncase \" $* \" in *\" --shard=2/3 \"*)\n    [ -e " + at +
                     "/kill ] && kill -KILL $$ ;;\nesac\nexec " + CHECKER + " \"$@\"\n",
                 true);
    const char* path = std::getenv("PATH");
    const std::vector<std::string> variables = {
        "PATH=" + at + "/bin:" + (path != nullptr ? path : "/usr/bin:/bin"),
        "SBATCH_DIR=" + at + "/sbatch", "SHARDS=3", "CHECK_EXERCISES=" + at + "/check-exercises",
        "XDG_CACHE_HOME=" + at + "/cache"};
    const std::vector<std::string> submit = {kTemplates + "/slurm/submit.sh", "../class", "../out",
                                             "sum-two,countdown"};
    const std::string out = at + "/out";
    const auto merged = [&]()
    {
        const auto results = nlohmann::json::parse(file_bytes(out + "/results.json"));
        EXPECT_EQ(results["warnings"], nlohmann::json::array()) << "every part was merged";
        EXPECT_EQ(names_in(results["submissions"], "name"),
                  (std::set<std::string>{"faults", "layouts"}));
        EXPECT_NE(file_bytes(out + "/report.txt").find("\n== faults ==\n"), std::string::npos);
        for (const char* log : {"part-1.log", "part-2.log", "part-3.log", "merge.log"})
            EXPECT_EQ(file_bytes(out + "/" + log), "") << log;
    };

    const RunResult all = run_in(at + "/here", submit, variables);
    ASSERT_TRUE(all.status.success()) << said(all);
    EXPECT_EQ(all.out, "grading " + at + "/class in 3 parts: job array 1, then merge job 2 into " +
                           out + "\n");
    merged();

    // Part 2's task cancelled before it ran: the first grading's part 2 is not merged as this
    // grading's, for its report says the task has not run.
    std::ofstream(at + "/sbatch/cancel-2") << "";
    const RunResult cancelled = run_in(at + "/here", submit, variables);
    ASSERT_TRUE(cancelled.status.success()) << said(cancelled);
    const std::string not_run =
        "submit.sh: this grading did not finish: the task of part 2 has not run (it waits, or it "
        "was cancelled or failed before it started: see part-2.log and squeue or sacct); no file "
        "here is a grade\n";
    EXPECT_EQ(file_bytes(out + "/part-2.txt"), not_run);
    EXPECT_FALSE(fs::exists(out + "/part-2.json"));
    EXPECT_FALSE(fs::exists(out + "/part-2.log"));
    const RunResult not_merged =
        run_in(at + "/here", {kTemplates + "/slurm/merge.sh", kTemplates + "/grade.sh", "3", out},
               variables);
    EXPECT_TRUE(exited_with(not_merged, 2)) << said(not_merged);
    EXPECT_EQ(not_merged.err, "grade.sh: the part " + out + "/part-2.json did not finish, as " +
                                  out + "/part-2.txt says: " + quoted(not_run) + "\n");
    fs::remove(at + "/sbatch/cancel-2");

    std::ofstream(at + "/kill") << "";
    const RunResult failed = run_in(at + "/here", submit, variables);
    ASSERT_TRUE(failed.status.success()) << said(failed);
    const std::string killed = unfinished(
        "the checker was killed by signal 9 (SIGKILL): the out-of-memory killer or a time limit");
    EXPECT_EQ(file_bytes(out + "/part-2.txt"), killed);
    EXPECT_FALSE(fs::exists(out + "/part-2.json"));
    // The merge never ran: the first grading's results are gone, and the report says why.
    EXPECT_EQ(file_bytes(out + "/report.txt"),
              "submit.sh: this grading did not finish: the merge job has not run (it waits for "
              "every part, and never runs where one failed: see part-K.txt and part-K.log); no "
              "file here is a grade\n");
    EXPECT_FALSE(fs::exists(out + "/results.json"));
    EXPECT_NE(file_bytes(out + "/part-2.log")
                  .find("shard.sh: grade.sh ended with exit status 137 for part 2 of 3: killed by "
                        "signal 9 (SIGKILL): the out-of-memory killer or the task's time limit\n"),
              std::string::npos)
        << file_bytes(out + "/part-2.log");
    const RunResult merge =
        run_in(at + "/here", {kTemplates + "/slurm/merge.sh", kTemplates + "/grade.sh", "3", out},
               variables);
    EXPECT_TRUE(exited_with(merge, 2)) << said(merge);
    const std::string refused = "the part " + out + "/part-2.json did not finish, as " + out +
                                "/part-2.txt says: " + quoted(killed);
    EXPECT_EQ(merge.err, "grade.sh: " + refused + "\n");
    EXPECT_EQ(file_bytes(out + "/report.txt"), unfinished(refused));

    fs::remove(at + "/kill");
    std::vector<std::string> again = variables;
    again.push_back("PARTS=2");
    std::vector<std::string> from_there = submit;
    from_there[1] = at + "/class";
    const RunResult regraded = run_in(at + "/there", from_there, again);
    ASSERT_TRUE(regraded.status.success()) << said(regraded);
    EXPECT_EQ(regraded.out, "grading parts 2 of 3 of " + at +
                                "/class again: job array 7, then merge job 8 into " + out + "\n");
    EXPECT_NE(file_bytes(at + "/sbatch/calls").find("--parsable --array=2 "), std::string::npos);
    merged();

    // PARTS names tasks of the array, each a count from 1 to SHARDS.
    for (const char* parts : {"0", "4", "2,", "2,,3", "two"})
    {
        SCOPED_TRACE(parts);
        std::vector<std::string> wrong = variables;
        wrong.push_back(std::string("PARTS=") + parts);
        const RunResult refused_parts = run_in(at + "/there", submit, wrong);
        EXPECT_TRUE(exited_with(refused_parts, 2)) << said(refused_parts);
        EXPECT_EQ(refused_parts.err,
                  std::string("submit.sh: PARTS must be K[,K...], each K a count from 1 to SHARDS "
                              "(3), not ") +
                      parts + "\n");
    }
}

struct SchemaCase
{
    const char* file;   // from ci-templates/
    const char* schema; // from ci-templates/schemas/
    std::string from;   // a piece of the file, replaced by `to` (none where empty)
    std::string to;
    int status;
    const char* says; // in what the validator prints
};

// The CI files are valid for their platforms, and the validator would see the slips that make a
// platform refuse one: a key misspelt at each depth, a value out of its set, a key given twice.
TEST(CiTemplates, CiFilesAreValidForTheirPlatforms)
{
    const std::vector<SchemaCase> cases = {
        {"github/grade.yml", "github-workflow.json.gz", "", "", 0, ""},
        {"github/grade.yml", "github-workflow.json.gz", "runs-on:", "runs_on:", 1,
         "'runs-on' is a required property"},
        {"github/grade.yml", "github-workflow.json.gz", "uses: actions/checkout@v4",
         "use: actions/checkout@v4", 1, "'use' was unexpected"},
        {"github/grade.yml", "github-workflow.json.gz", "\npermissions:", "\nenv:", 1,
         "the key 'env' is given twice"},
        {"gitlab/gitlab-ci.yml", "gitlab-ci.json.gz", "", "", 0, ""},
        {"gitlab/gitlab-ci.yml", "gitlab-ci.json.gz", "    reports:", "    report:", 1,
         "'report' was unexpected"},
        {"gitlab/gitlab-ci.yml", "gitlab-ci.json.gz", "when: always", "when: sometimes", 1,
         "'sometimes' is not one of"},
    };
    for (const SchemaCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + ": " + (c.from.empty() ? "as it is" : c.to));
        Scratch scratch;
        std::string text = file_bytes(kTemplates + "/" + c.file);
        if (!c.from.empty())
        {
            const std::size_t at = text.find(c.from);
            ASSERT_NE(at, std::string::npos) << "the file no longer holds " << c.from;
            text.replace(at, c.from.size(), c.to);
        }
        const std::string file = scratch.path() + "/" + fs::path(c.file).filename().string();
        std::ofstream(file, std::ios::binary) << text;
        const RunResult run = run_in(scratch.path(), {kTemplates + "/schemas/validate.py",
                                                      kTemplates + "/schemas/" + c.schema, file});
        EXPECT_TRUE(exited_with(run, c.status)) << said(run);
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    }
}

struct SummaryCase
{
    const char* what;
    std::optional<std::string> report; // none: grade.sh wrote no report.txt
    std::string summary;
};

// The workflow's summary step: the report in a fence longer than any run of backticks in it,
// the closing fence on a line of its own right after the report's last line; a report past the
// summary's bound cut at the end of the last whole UTF-8 character within it; and where there
// is no report, one line that says so.
TEST(CiTemplates, TheSummaryHoldsTheReportInAFence)
{
    Scratch scratch;
    const std::string steps = scratch.path() + "/steps";
    fs::create_directories(steps);
    const RunResult split = run_in(scratch.path(), {kTemplates + "/schemas/validate.py", "--steps",
                                                    kTemplates + "/github/grade.yml", steps});
    ASSERT_TRUE(split.status.success()) << said(split);
    std::string summary_step;
    for (const auto& entry : fs::directory_iterator(steps))
        if (file_bytes(entry.path().string()).find("GITHUB_STEP_SUMMARY") != std::string::npos)
            summary_step = entry.path().string();
    ASSERT_FALSE(summary_step.empty());
    const std::string cut =
        "\n```\nThe report is cut short here: report.txt of the artifact holds it all.\n";
    const auto as = [](std::size_t n) { return std::string(n, 'a'); };
    const std::vector<SummaryCase> cases = {
        {"lines", "Checking alice\nsum-two: match\n", "```\nChecking alice\nsum-two: match\n```\n"},
        {"no newline at the end", "no newline at the end", "```\nno newline at the end\n```\n"},
        {"fences", "a fence: ```\nand ````\n", "`````\na fence: ```\nand ````\n`````\n"},
        {"empty", "", "```\n```\n"},
        // The bound is 900000 bytes.
        {"a character of two bytes split", as(899999) + "\u00e9\n", "```\n" + as(899999) + cut},
        {"a character of four bytes split after three", as(899997) + "\U0001F600\n",
         "```\n" + as(899997) + cut},
        {"a character of three bytes split after one", as(899999) + "\u20ac\n",
         "```\n" + as(899999) + cut},
        {"a character that ends at the bound", as(899998) + "\u00e9\n",
         "```\n" + as(899998) + "\u00e9" + cut},
        {"no report", std::nullopt,
         "grade.sh wrote no report (grading/report.txt): see the Grade step's log.\n"},
    };
    for (const SummaryCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::remove_all(scratch.path() + "/grading");
        if (c.report)
        {
            fs::create_directories(scratch.path() + "/grading");
            std::ofstream(scratch.path() + "/grading/report.txt", std::ios::binary) << *c.report;
        }
        fs::remove(scratch.path() + "/summary.md");
        const RunResult run = run_in(scratch.path(), {"bash", summary_step},
                                     {"RUNNER_TEMP=" + scratch.path(),
                                      "GITHUB_STEP_SUMMARY=" + scratch.path() + "/summary.md"});
        ASSERT_TRUE(run.status.success()) << said(run);
        EXPECT_EQ(file_bytes(scratch.path() + "/summary.md"), c.summary);
    }
}

// Every script under ci-templates/, and every shell step of the CI files, as shellcheck reads
// them; each script runs by its own first line, as the CI files call it.
TEST(CiTemplates, EveryShellScriptPassesShellcheck)
{
    Scratch scratch;
    std::vector<std::string> scripts;
    for (const auto& entry : fs::recursive_directory_iterator(kTemplates))
        if (entry.path().extension() == ".sh")
            scripts.push_back(entry.path().string());
    ASSERT_FALSE(scripts.empty());
    for (const std::string& script : scripts)
    {
        SCOPED_TRACE(script);
        struct stat st
        {
        };
        ASSERT_EQ(stat(script.c_str(), &st), 0);
        EXPECT_NE(st.st_mode & S_IXUSR, 0u) << "not executable";
        const RunResult syntax = run_in(scratch.path(), {"bash", "-n", script});
        EXPECT_TRUE(syntax.status.success()) << said(syntax);
    }
    for (const char* file : {"github/grade.yml", "gitlab/gitlab-ci.yml"})
    {
        const std::string steps = scratch.path() + "/" + fs::path(file).stem().string();
        fs::create_directories(steps);
        const RunResult run = run_in(scratch.path(), {kTemplates + "/schemas/validate.py",
                                                      "--steps", kTemplates + "/" + file, steps});
        ASSERT_TRUE(run.status.success()) << said(run);
        for (const auto& entry : fs::directory_iterator(steps))
            scripts.push_back(entry.path().string());
    }
    std::vector<std::string> command = {"/usr/bin/shellcheck", "--shell=bash"};
    command.insert(command.end(), scripts.begin(), scripts.end());
    const RunResult run = run_in(scratch.path(), command);
    EXPECT_TRUE(run.status.success()) << said(run);
}

} // namespace

// The grader through a runner that starts nothing: submissions made in a folder of the test's
// own, each program handed in in one form, graded from a table of what each compile and run did.
// Every verdict and every reason, in-process and in milliseconds; the classes of planted faults
// prove the wiring to the real box.
#include "autograder.hpp"
#include "checking.hpp"
#include "csv.hpp"
#include "grade.hpp"
#include "html.hpp"
#include "judge.hpp"
#include "junit.hpp"
#include "output_check.hpp"
#include "outputs.hpp"
#include "report.hpp"
#include "runner.hpp"
#include "scores.hpp"
#include "wording.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{

RunResult not_started(const std::string& why)
{
    RunResult run;
    run.failure = why;
    return run;
}

// Answers each compile by the source's bytes, each run by the program's name and its input, and
// each dialogue by whether the program waits at its prompt; notes what it was asked.
class FakeRunner : public Runner
{
  public:
    std::map<std::string, Compiled> builds;                        // by the source's bytes
    std::map<std::pair<std::string, std::string>, RunResult> runs; // by program and input
    std::set<std::string> no_prompt; // the programs that do not wait at a terminal
    // By program: how many of its runs, and of its dialogues, the checker fails to carry out
    // before the table's answer comes.
    std::map<std::string, std::size_t> runs_lost;
    std::map<std::string, std::size_t> dialogues_lost;

    std::string problem() const override
    {
        return "";
    }

    std::string key(const std::string& source_bytes, const std::string& file_name) const override
    {
        return file_name + '\n' + source_bytes;
    }

    std::chrono::milliseconds build_takes{}; // how long each compile lasts

    Compiled build(const std::string&, const std::string& source, const std::string&,
                   const std::string& to) override
    {
        std::this_thread::sleep_for(build_takes);
        Compiled compiled = builds.at(file_bytes(source));
        if (compiled.built)
        {
            hand_in_file(to, "#!/bin/sh\n", true);
            compiled.executable = to;
        }
        std::lock_guard lock(mutex_);
        compiles_++;
        return compiled;
    }

    RunResult run(const std::string& path, const std::string& input,
                  const RunOptions& options) override
    {
        const std::string program = fs::path(path).filename().string();
        note("start " + input);
        std::this_thread::sleep_for(std::chrono::milliseconds{1});
        std::lock_guard lock(mutex_);
        paths_.insert(path);
        bounds_[program] = options.confinement->limits.wall;
        events_.push_back("end " + input);
        if (asked_[program]++ < runs_lost[program])
            return not_started("the box lost track of the program\n");
        return runs.at({program, input});
    }

    void run_in_turn(const std::string& path, const std::vector<Turn>& turns,
                     const Confinement& confinement,
                     const std::function<void(std::size_t, RunResult)>& done) override
    {
        {
            std::lock_guard lock(mutex_);
            std::vector<std::string> inputs;
            for (const Turn& turn : turns)
                inputs.push_back(*turn.input);
            in_turn_.push_back({path, inputs});
        }
        Runner::run_in_turn(path, turns, confinement, done);
    }

    CaseResult converse(const TerminalDialogue& dialogue, const std::string& path,
                        const Confinement*, std::chrono::milliseconds, bool) override
    {
        const std::string program = fs::path(path).filename().string();
        note("start " + dialogue.name);
        CaseResult result = case_result("terminal: " + dialogue.name, "", "", true);
        {
            std::lock_guard lock(mutex_);
            if (held_[program]++ < dialogues_lost[program])
                fail(result, Reason::checker, checker_failed("cannot open a pseudo-terminal"));
            else if (no_prompt.contains(program))
                fail(result, Reason::prompt, "not waiting for input before anything is typed");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds{1});
        note("end " + dialogue.name);
        return result;
    }

    std::size_t compiles() const
    {
        return compiles_;
    }
    // How many times the program was run, and held in a dialogue.
    std::size_t asked(const std::string& program)
    {
        return asked_[program];
    }
    std::size_t held(const std::string& program)
    {
        return held_[program];
    }
    const std::set<std::string>& paths() const
    {
        return paths_;
    }
    // The runs asked for in turn, each time: the program's path and the inputs.
    const std::vector<std::pair<std::string, std::vector<std::string>>>& in_turn() const
    {
        return in_turn_;
    }
    // Each run's and dialogue's start and end, as "start <input>" and "end <dialogue's name>",
    // in the order they came.
    const std::vector<std::string>& events() const
    {
        return events_;
    }
    // The wall-clock bound the program's last run had.
    std::chrono::milliseconds bound_of(const std::string& program) const
    {
        return bounds_.at(program);
    }

  private:
    void note(const std::string& event)
    {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }

    std::mutex mutex_;
    std::vector<std::string> events_;
    std::size_t compiles_ = 0;
    std::set<std::string> paths_;
    std::map<std::string, std::chrono::milliseconds> bounds_;
    std::map<std::string, std::size_t> asked_;
    std::map<std::string, std::size_t> held_;
    std::vector<std::pair<std::string, std::vector<std::string>>> in_turn_;
};

RunResult printed(const std::string& out, int code = 0, const std::string& err = "")
{
    RunResult run;
    run.out = out;
    run.out_size = out.size();
    run.err = err;
    run.err_size = err.size();
    run.status = ExitStatus::exited(code);
    return run;
}

RunResult killed(int signal)
{
    RunResult run = printed("7\n");
    run.status = ExitStatus::killed(signal);
    return run;
}

RunResult stopped(Limit limit)
{
    RunResult run = printed("7");
    run.status = ExitStatus();
    run.stopped_by = limit;
    return run;
}

const std::string kBuilds = "int main() { return 0; }\n";
const std::string kFails = "int main() { return x; }\n";

// How a program is handed in.
enum class Form
{
    executable,    // a script named like it
    source,        // <program>.cpp, which builds
    failing,       // <program>.cpp, which does not
    none,          // nothing
    no_permission, // a script named like it, without its run permission
    link_outside,  // a link named like it, to a file outside the submission
    pipe,          // <program>.cpp that is a pipe
    link_loop,     // a link named like it, to itself
    oversized      // <program>.cpp of one byte more than a source may have
};

void hand_in(const std::string& folder, const std::string& program, Form form,
             const std::string& outside)
{
    const std::string path = folder + "/" + program;
    switch (form)
    {
    case Form::executable:
        hand_in_file(path, "#!/bin/sh\n", true);
        break;
    case Form::source:
        hand_in_file(path + ".cpp", kBuilds, false);
        break;
    case Form::failing:
        hand_in_file(path + ".cpp", kFails, false);
        break;
    case Form::none:
        break;
    case Form::no_permission:
        hand_in_file(path, "#!/bin/sh\n", false);
        break;
    case Form::link_outside:
        fs::create_symlink(outside, path);
        break;
    case Form::pipe:
        ASSERT_EQ(mkfifo((path + ".cpp").c_str(), 0644), 0);
        break;
    case Form::link_loop:
        fs::create_symlink(program, path);
        break;
    case Form::oversized:
        hand_in_file(path + ".cpp", "", false);
        fs::resize_file(path + ".cpp", 16 * 1024 * 1024 + 1);
        break;
    }
}

// Every case of every program has this input and must print this, but the open ones.
const std::string kInput = "3 4\n";
const std::string kOutput = "7\n";

Case piped(const std::string& name, const std::string& input, const std::string& output,
           bool open = false, std::chrono::seconds timeout = {})
{
    Case c;
    c.name = name;
    c.open = open;
    c.input = input;
    c.output = output;
    c.timeout = timeout;
    return c;
}

// One program of the submission: how it is handed in, what the runner says its case did, and
// how it fares.
struct Row
{
    const char* program;
    Form form;
    RunResult run; // what its one piped case did, where it ran
    Verdict verdict;
    Reason reason;                   // of its one failed case; none where none failed or none ran
    bool waits = true;               // at the prompt of its terminal dialogue
    std::chrono::seconds timeout{0}; // the case's own bound
};

const Row kRows[] = {
    {"prints-seven", Form::executable, printed("7\n"), Verdict::match, Reason::none},
    {"compiles", Form::source, printed("7\n"), Verdict::match, Reason::none},
    {"prints-eight", Form::executable, printed("8\n"), Verdict::differs, Reason::output},
    {"exits-three", Form::executable, printed("7\n", 3), Verdict::differs, Reason::exit_status},
    {"cannot-start", Form::executable, not_started("no such file"), Verdict::incomplete,
     Reason::checker},
    {"warns", Form::executable, printed("7\n", 0, "careful\n"), Verdict::differs,
     Reason::stderr_output},
    {"divides-by-zero", Form::source, killed(SIGFPE), Verdict::differs, Reason::signal},
    {"hangs", Form::executable, stopped(Limit::wall_time), Verdict::differs, Reason::timeout},
    {"takes-seconds", Form::executable, stopped(Limit::wall_time), Verdict::differs,
     Reason::timeout, true, std::chrono::seconds(30)},
    {"spins", Form::executable, stopped(Limit::cpu_time), Verdict::differs, Reason::timeout},
    {"floods", Form::executable, stopped(Limit::output), Verdict::differs, Reason::output_limit},
    {"hoards", Form::executable, stopped(Limit::memory), Verdict::differs, Reason::memory},
    {"no-prompt", Form::executable, printed("7\n"), Verdict::differs, Reason::prompt, false},
    {"fails-to-compile", Form::failing, {}, Verdict::compile_error, Reason::none},
    {"absent", Form::none, {}, Verdict::missing, Reason::none},
    {"not-runnable", Form::no_permission, {}, Verdict::not_executable, Reason::none},
    {"leads-out", Form::link_outside, {}, Verdict::outside_link, Reason::none},
    {"a-pipe", Form::pipe, {}, Verdict::unreadable, Reason::none},
    {"loops", Form::link_loop, {}, Verdict::unreadable, Reason::none},
    {"huge", Form::oversized, {}, Verdict::too_large, Reason::none},
};

// Settings for a check without a box, its folders made in `scratch`.
CheckSettings settings_in(const std::string& scratch, FolderShape shape)
{
    CheckSettings settings;
    settings.scratch = scratch + "/work";
    fs::create_directory(settings.scratch);
    settings.shape = shape;
    settings.jobs = 4;
    return settings;
}

// The reasons of the failed cases, in the order of the cases.
std::vector<std::string> failed_reasons(const ProgramResult& program)
{
    std::vector<std::string> reasons;
    for (const CaseResult& c : program.cases)
        if (!c.passed)
            reasons.push_back(name_of(c.reason));
    return reasons;
}

TEST(Grader, EachRunResultGivesItsVerdictAndReason)
{
    Scratch scratch;
    const std::string folder = scratch.path() + "/submission";
    fs::create_directory(folder);
    hand_in_file(scratch.path() + "/elsewhere", "#!/bin/sh\n", true);
    CheckSettings settings = settings_in(scratch.path(), FolderShape::one_submission);
    FakeRunner runner;
    runner.builds[kBuilds].built = true;
    runner.builds[kFails].why = "the compiler stopped with errors";
    for (const Row& row : kRows)
    {
        hand_in(folder, row.program, row.form, scratch.path() + "/elsewhere");
        settings.programs.push_back({row.program, ""});
        settings.files.push_back({"",
                                  row.program,
                                  {piped("worked example", kInput, kOutput, false, row.timeout)},
                                  {{.name = "at the prompt", .screen = "", .lines = {}}}});
        runner.runs[{row.program, kInput}] = row.run;
        if (!row.waits)
            runner.no_prompt.insert(row.program);
    }

    const CheckResult result = check(folder, settings, runner);
    ASSERT_EQ(result.submissions.size(), 1U);
    const std::vector<ProgramResult>& programs = result.submissions[0].programs;
    ASSERT_EQ(programs.size(), std::size(kRows));
    for (std::size_t i = 0; i < programs.size(); i++)
    {
        const Row& row = kRows[i];
        EXPECT_EQ(programs[i].program, row.program);
        EXPECT_EQ(name_of(programs[i].verdict), std::string(name_of(row.verdict))) << row.program;
        std::vector<std::string> reasons;
        if (row.reason != Reason::none)
            reasons.push_back(name_of(row.reason));
        EXPECT_EQ(failed_reasons(programs[i]), reasons) << row.program;
        // What ran, ran under its case's own bound where it has one.
        if (programs[i].verdict == Verdict::match || programs[i].verdict == Verdict::differs)
        {
            EXPECT_EQ(runner.bound_of(row.program),
                      row.timeout.count() > 0 ? row.timeout : settings.limits.wall)
                << row.program;
        }
    }
}

// How many times a string occurs in a text.
std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// A run or a dialogue that the checker could not carry out is tried once more; where it fails
// again, the case is the checker's: not graded, in no one's points, a JUnit error, named in the
// report with what to do, and a check that gives no grade.
TEST(Grader, ARunTheCheckerCouldNotCarryOutIsTriedOnceMoreAndElseIsNotGraded)
{
    Scratch scratch;
    const std::string folder = scratch.path() + "/submission";
    CheckSettings settings = settings_in(scratch.path(), FolderShape::one_submission);
    FakeRunner runner;
    for (const char* program : {"lost-once", "lost-twice", "prints-eight"})
    {
        hand_in_file(folder + "/" + program, "#!/bin/sh\n", true);
        settings.programs.push_back({program, ""});
        settings.files.push_back({"",
                                  program,
                                  {piped("worked example", kInput, kOutput)},
                                  {{.name = "at the prompt", .screen = "", .lines = {}}}});
        runner.runs[{program, kInput}] =
            printed(program == std::string("prints-eight") ? "8\n" : "7\n");
    }
    runner.runs_lost = {{"lost-once", 1}, {"lost-twice", 5}};
    runner.dialogues_lost = {{"lost-once", 1}, {"lost-twice", 5}};
    // And a source whose compile the checker cannot carry out: its program ran no case.
    const std::string unbuilt = "int main() { return 1; }\n";
    hand_in_file(folder + "/compile-lost.cpp", unbuilt, false);
    settings.programs.push_back({"compile-lost", ""});
    settings.files.push_back({"", "compile-lost", {piped("worked example", kInput, kOutput)}, {}});
    runner.builds[unbuilt].why = "the compiler could not be run: the box did not start";
    runner.builds[unbuilt].ours = true;

    CheckResult result = check(folder, settings, runner);
    ASSERT_EQ(result.submissions.size(), 1U);
    const std::vector<ProgramResult>& programs = result.submissions[0].programs;
    ASSERT_EQ(programs.size(), 4U);
    EXPECT_EQ(name_of(programs[0].verdict), std::string("match"));
    EXPECT_EQ(name_of(programs[1].verdict), std::string("incomplete"));
    EXPECT_EQ(name_of(programs[2].verdict), std::string("differs"));
    EXPECT_EQ(name_of(programs[3].verdict), std::string("incomplete"));
    EXPECT_EQ(programs[3].code, Unrun::checker);
    EXPECT_EQ(programs[3].why, "not graded: the checker failed, not the program: compile-lost.cpp: "
                               "the compiler could not be run: the box did not start");
    EXPECT_EQ(runner.compiles(), 2U);
    EXPECT_EQ(failed_reasons(programs[1]), (std::vector<std::string>{"checker", "checker"}));
    for (const char* program : {"lost-once", "lost-twice"})
    {
        EXPECT_EQ(runner.asked(program), 2U) << program;
        EXPECT_EQ(runner.held(program), 2U) << program;
    }
    EXPECT_EQ(runner.asked("prints-eight"), 1U);
    EXPECT_EQ(programs[1].cases[0].summary,
              "not graded: the checker failed, not the program: the box lost track of the program");

    // Its points: what the graded cases earn, incomplete, and never passed, though a pass mark
    // of none would pass anything else.
    result.graded = true;
    result.grading.pass = 0;
    const SubmissionScore score = submission_score(result.submissions[0], result.grading);
    EXPECT_EQ(score.programs[0].points, 1);
    EXPECT_EQ(score.programs[1].points, 0);
    EXPECT_TRUE(score.programs[1].incomplete);
    EXPECT_FALSE(score.programs[2].incomplete);
    EXPECT_EQ(score.programs[2].points, 0.5);
    EXPECT_TRUE(score.incomplete);
    EXPECT_FALSE(score.passed);
    EXPECT_EQ(points_line(score, result.grading),
              "points: 1.5 of 4; incomplete: the checker failed on a case, so these points are not "
              "the grade; the pass mark is 0");

    // A grade book imports no number of it: no points of its own, of its programs the checker
    // failed on, of the submission, nor of its late files graded apart, which failed so too.
    CheckResult with_late = result;
    with_late.submissions.push_back(result.submissions[0]);
    with_late.submissions[1].name = "submission (late)";
    with_late.submissions[1].provenance.late_of = "submission";
    EXPECT_TRUE(same_bytes(
        "submission,name,id,matching,selected,lost-once,lost-once:passed,lost-once:counted,"
        "lost-once:points,lost-twice,lost-twice:passed,lost-twice:counted,lost-twice:points,"
        "prints-eight,prints-eight:passed,prints-eight:counted,prints-eight:points,compile-lost,"
        "compile-lost:passed,compile-lost:counted,compile-lost:points,points,max_points,grade,"
        "passed,late_days,penalty,commit,committed,marked_late,late:submission,late:matching,"
        "late:selected,late:points,late:max_points,late:grade,late:passed,late:late_days,"
        "late:penalty\r\n"
        "submission,submission,,1,4,match,2,2,1,incomplete,0,2,,differs,1,2,0.5,incomplete,0,1,,,4,"
        ",incomplete,,,,,no,submission (late),1,4,,4,,incomplete,,\r\n",
        csv_results(with_late)));

    const std::string junit = junit_results(result);
    EXPECT_EQ(occurrences(junit, "<error type=\"checker\" message=\"checker: not graded: the "
                                 "checker failed, not the program: "),
              2U)
        << junit;
    EXPECT_EQ(occurrences(junit, "<failure type=\"checker\""), 0U) << junit;
    EXPECT_EQ(occurrences(junit, "<error type=\"incomplete\""), 1U) << junit;
    EXPECT_EQ(occurrences(junit, "<failure type=\"output\""), 1U) << junit;

    const std::string report = text_report(result, {});
    // Its cases say why, with nothing of the program's to compare.
    EXPECT_NE(report.find("lost-twice: incomplete, 0 of 2 cases match, 2 not graded (the checker "
                          "failed); graded lost-twice\n"
                          "  worked example: not graded: the checker failed, not the program: the "
                          "box lost track of the program\n"
                          "    input:    3 4\\n\n"
                          "  terminal: at the prompt: not graded: the checker failed, not the "
                          "program: cannot open a pseudo-terminal\n"
                          "prints-eight: "),
              std::string::npos)
        << report;
    const std::size_t told = report.rfind("\nthe checker failed");
    ASSERT_NE(told, std::string::npos) << report;
    EXPECT_TRUE(same_bytes(
        "\nthe checker failed: 3 cases of 1 submission are not graded: the checker could not carry "
        "out their\n"
        "  runs, twice, for reasons of its own (each case says which), not the students'; their "
        "points are\n"
        "  incomplete. Mend what the cases say and grade it again:\n"
        "  submission\n",
        report.substr(told)));
    EXPECT_NE(html_page(result, folder)
                  .find("<p class=\"checker-failed\">the checker failed: 3 cases of 1 submission "
                        "are not graded"),
              std::string::npos);
    EXPECT_EQ(exit_status(result), kNotGraded);
    // The student reads that the case is not graded, through no fault of the program, and
    // nothing of why, which is the checker's.
    const std::string not_graded = "not graded: the checker failed, which is no fault of the "
                                   "program; it will be graded again";
    EXPECT_TRUE(same_bytes(
        "Results for submission\n"
        "graded: 0 points, pass mark 0 (0 of them)\n"
        "\n"
        "lost-once: match, 2 of 2 cases match; graded lost-once\n"
        "lost-twice: incomplete, 0 of 2 cases match, 2 not graded (the checker failed); graded "
        "lost-twice\n"
        "  worked example: " +
            not_graded +
            "\n"
            "  terminal: at the prompt: " +
            not_graded +
            "\n"
            "prints-eight: differs, 1 of 2 cases match; graded prints-eight\n"
            "  worked example: output differs\n"
            "    input:    3 4\\n\n"
            "    expected: 7\\n\n"
            "    actual:   8\\n\n"
            "    first difference: line 1, column 1\n"
            "compile-lost: incomplete: " +
            not_graded +
            "\n"
            "7 tests: 3 pass, 1 fail, 3 end in an error, 0 skipped (beyond the exercise)\n"
            "1 of 4 programs match\n"
            "points: 1.5 of 4; incomplete: the checker failed on a case, so these points are not "
            "the grade; the pass mark is 0\n"
            "  by program: lost-once 1/1, lost-twice 0/1, prints-eight 0.5/1, compile-lost 0/1\n",
        feedback_report(result, 0)));
    const std::string page = html_page(result, folder, 0);
    const std::size_t lost = page.find("<section class=\"program incomplete\"");
    const std::size_t eight = page.find("<section class=\"program differs\"");
    ASSERT_LT(lost, eight) << page;
    EXPECT_TRUE(same_bytes(
        "<section class=\"program incomplete\" id=\"s0-lost-twice\"><h3><b>lost-twice</b>: <span "
        "class=\"verdict incomplete\">incomplete</span>, 0 of 2 cases match, 2 not graded (the "
        "checker failed); graded <code>lost-twice</code></h3>\n"
        "<p class=\"case checker\"><span class=\"name\">worked example</span>: " +
            not_graded +
            "</p>\n"
            "<p class=\"case checker\"><span class=\"name\">terminal: at the prompt</span>: " +
            not_graded + "</p>\n</section>\n",
        page.substr(lost, eight - lost)));
    const std::size_t unbuilt_at =
        page.find("<section class=\"program incomplete\" id=\"s0-compile-lost\"");
    ASSERT_NE(unbuilt_at, std::string::npos) << page;
    EXPECT_TRUE(same_bytes(
        "<section class=\"program incomplete\" id=\"s0-compile-lost\"><h3><b>compile-lost</b>: "
        "<span class=\"verdict incomplete\">incomplete</span>: " +
            not_graded + "</h3>\n</section>\n",
        page.substr(unbuilt_at, page.find("</section>\n", unbuilt_at) + 11 - unbuilt_at)));

    // A hosted grader shows a score as the grade: it gets no results file, and so shows a run
    // that failed, to be run again; one left from an earlier check is gone too.
    Outputs outputs;
    outputs.autograder = scratch.path() + "/results.json";
    hand_in_file(outputs.autograder, "{\"score\": 8, \"max_score\": 8}\n", false);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    write_outputs(result, outputs);
    const std::string said = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(same_bytes("check-exercises: --autograder-json: " + outputs.autograder +
                               " is not written: the checker failed on some case, not the "
                               "program, so there is no score, and the hosted grader shows a "
                               "failed run, to be run again\n",
                           said));
    EXPECT_FALSE(fs::exists(outputs.autograder));
    result.graded = false;
    EXPECT_EQ(exit_status(result), kNotGraded);
    EXPECT_FALSE(autograder_results(result).has_value());
}

// A class in which the checker failed on one submission's case: the summary counts it apart, as
// not graded, and never as one that fails the pass mark.
TEST(Grader, AClassSummaryCountsTheSubmissionsTheCheckerFailedOnApart)
{
    Scratch scratch;
    const std::string folder = scratch.path() + "/class";
    for (const char* student : {"ana", "ben", "cem"})
        for (const char* program : {"adds", "doubles"})
            hand_in_file(folder + "/" + student + "/" + program, "#!/bin/sh\n", true);
    CheckSettings settings = settings_in(scratch.path(), FolderShape::one_class);
    // One at a time, so that the runs the checker fails to carry out are the first submission's.
    settings.jobs = 1;
    settings.programs = {{"adds", ""}, {"doubles", ""}};
    settings.files = {{"", "adds", {piped("worked example", kInput, kOutput)}, {}},
                      {"", "doubles", {piped("worked example", kInput, "6\n")}, {}}};
    FakeRunner runner;
    runner.runs[{"adds", kInput}] = printed(kOutput);
    runner.runs[{"doubles", kInput}] = printed("6\n");
    runner.runs_lost = {{"adds", 2}};

    CheckResult result = check(folder, settings, runner);
    result.graded = true;
    result.grading.pass = 0.5;
    ASSERT_EQ(result.submissions.size(), 3U);
    ASSERT_EQ(name_of(result.submissions[0].programs[0].verdict), std::string("incomplete"));
    const std::string report = text_report(result, {});
    const std::size_t grid = report.find("submission  adds");
    ASSERT_NE(grid, std::string::npos) << report;
    EXPECT_TRUE(same_bytes("submission  adds   doubles  total  points passed\n"
                           "ana         error  ok       1/2    1/2  incomplete\n"
                           "ben         ok     ok       2/2    2/2  yes\n"
                           "cem         ok     ok       2/2    2/2  yes\n"
                           "passing     2/2    3/3                  2/2\n",
                           report.substr(grid, report.find("cells:") - grid)));
    EXPECT_NE(report.find("\n5 of 6 programs match in all\n"
                          "2 of 3 submissions reach the pass mark; 1 is not graded (the checker "
                          "failed)\n"),
              std::string::npos)
        << report;
    // Where the grid does not fit, the line of passes says so too.
    CheckResult wide = result;
    wide.submissions[2].name = std::string(100, 'c');
    const std::string list = text_report(wide, {});
    EXPECT_NE(list.find("\npassing, of 3: adds 2 (1 not graded), doubles 3\n"), std::string::npos)
        << list;
    const std::string page = html_page(result, folder);
    EXPECT_NE(page.find("<tfoot><tr><th class=\"name\">passing, of 3</th><td class=\"count\">2 "
                        "(1 not graded)</td><td class=\"count\">3</td><td class=\"total\">5/6</td>"
                        "<td></td><td class=\"count\">2 (1 not graded)</td></tr></tfoot>\n"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("; 5 of 6 programs match in all; 2 of 3 submissions reach the pass mark; 1 "
                        "is not graded (the checker failed)</p>\n"),
              std::string::npos)
        << page;
}

struct OpenRow
{
    bool strict;
    const char* program;
    Verdict verdict;
    bool counted; // the open case that fails
};

// A case that checks what the exercise leaves open counts only in a strict grading, or where the
// program has no other case.
const OpenRow kOpenRows[] = {
    {false, "fixed-and-open", Verdict::match, false},
    {true, "fixed-and-open", Verdict::differs, true},
    {false, "open-alone", Verdict::differs, true},
    {true, "open-alone", Verdict::differs, true},
};

TEST(Grader, AnOpenCaseCountsOnlyWhenStrict)
{
    const Case fixed = piped("worked example", kInput, kOutput);
    const Case open = piped("letters", "a b\n", "0\n", true);
    for (const OpenRow& row : kOpenRows)
    {
        const std::string what = std::string(row.program) + (row.strict ? ", strict" : "");
        Scratch scratch;
        const std::string folder = scratch.path() + "/submission";
        hand_in_file(folder + "/" + row.program, "#!/bin/sh\n", true);
        CheckSettings settings = settings_in(scratch.path(), FolderShape::one_submission);
        settings.strict = row.strict;
        settings.programs = {{row.program, ""}};
        if (row.program == std::string("fixed-and-open"))
            settings.files = {{"", row.program, {fixed, open}, {}}};
        else
            settings.files = {{"", row.program, {open}, {}}};
        FakeRunner runner;
        runner.runs[{row.program, kInput}] = printed(kOutput);
        runner.runs[{row.program, "a b\n"}] = printed("7\n");

        const CheckResult result = check(folder, settings, runner);
        ASSERT_EQ(result.submissions.size(), 1U) << what;
        const ProgramResult& program = result.submissions[0].programs.at(0);
        EXPECT_EQ(name_of(program.verdict), std::string(name_of(row.verdict))) << what;
        ASSERT_FALSE(program.cases.empty()) << what;
        const CaseResult& letters = program.cases.back();
        EXPECT_EQ(letters.name, "letters") << what;
        EXPECT_FALSE(letters.passed) << what;
        EXPECT_EQ(letters.counted, row.counted) << what;
    }
}

TEST(Grader, AClassCompilesEachSourceOnceAndRunsEachSubmissionsOwnCopy)
{
    Scratch scratch;
    const std::string folder = scratch.path() + "/class";
    hand_in_file(folder + "/ana/adds.cpp", kBuilds, false);
    hand_in_file(folder + "/ben/adds.cpp", kBuilds, false);
    hand_in_file(folder + "/cem/adds.cpp", kFails, false);
    hand_in_file(scratch.path() + "/elsewhere/adds.cpp", kBuilds, false);
    fs::create_directory_symlink(scratch.path() + "/elsewhere", folder + "/dan");
    // As root, every folder can be read.
    const bool unreadable = geteuid() != 0;
    if (unreadable)
    {
        hand_in_file(folder + "/eve/adds.cpp", kBuilds, false);
        chmod((folder + "/eve").c_str(), 0);
    }
    CheckSettings settings = settings_in(scratch.path(), FolderShape::one_class);
    settings.programs = {{"adds", ""}};
    settings.files = {{"", "adds", {piped("worked example", kInput, kOutput)}, {}}};
    std::pair<std::size_t, std::size_t> told;
    settings.progress = [&](std::size_t done, std::size_t all, double) { told = {done, all}; };
    FakeRunner runner;
    runner.builds[kBuilds].built = true;
    runner.builds[kFails].why = "the compiler stopped with errors";
    runner.runs[{"adds", kInput}] = printed(kOutput);

    const CheckResult result = check(folder, settings, runner);
    if (unreadable)
        chmod((folder + "/eve").c_str(), 0755);
    EXPECT_TRUE(result.is_class);
    std::vector<std::pair<std::string, std::string>> verdicts;
    for (const SubmissionResult& s : result.submissions)
        verdicts.push_back({s.name, name_of(s.programs.at(0).verdict)});
    std::vector<std::pair<std::string, std::string>> wanted = {
        {"ana", "match"}, {"ben", "match"}, {"cem", "compile-error"}, {"dan", "outside-link"}};
    if (unreadable)
        wanted.push_back({"eve", "unreadable"});
    EXPECT_EQ(verdicts, wanted);
    EXPECT_EQ(runner.compiles(), 2U);
    EXPECT_EQ(runner.paths().size(), 2U);
    ASSERT_EQ(result.identical.size(), 1U);
    EXPECT_EQ(result.identical[0].submissions, (std::vector<std::string>{"ana", "ben"}));
    EXPECT_EQ(result.identical[0].alike, Alike::byte_for_byte);
    EXPECT_EQ(told, std::make_pair(wanted.size(), wanted.size()));
}

// The runs that share a box are one program's of one submission, a few at a time; a case that
// takes seconds runs alone, and a hidden case shares its box with hidden cases alone.
TEST(Grader, RunsShareABoxOnlyWithinOneProgramOfOneSubmissionAndOneVisibility)
{
    Scratch scratch;
    const std::string folder = scratch.path() + "/class";
    hand_in_file(folder + "/ana/adds", "#!/bin/sh\n", true);
    hand_in_file(folder + "/ben/adds", "#!/bin/sh\n", true);
    CheckSettings settings = settings_in(scratch.path(), FolderShape::one_class);
    settings.programs = {{"adds", ""}};
    std::vector<Case> cases;
    for (int i = 0; i < 10; i++)
        cases.push_back(piped("visible " + std::to_string(i), "v" + std::to_string(i), kOutput));
    for (int i = 0; i < 2; i++)
    {
        cases.push_back(piped("hidden " + std::to_string(i), "h" + std::to_string(i), kOutput));
        cases.back().hidden = true;
    }
    cases.push_back(piped("takes seconds", "long", kOutput, false, std::chrono::seconds(30)));
    settings.files = {{"", "adds", cases, {}}};
    FakeRunner runner;
    for (const Case& c : cases)
        runner.runs[{"adds", c.input}] = printed(kOutput);

    const CheckResult result = check(folder, settings, runner);
    ASSERT_EQ(result.submissions.size(), 2U);
    std::map<std::string, std::multiset<std::string>> ran; // by path
    for (const auto& call : runner.in_turn())
    {
        const std::string& path = call.first;
        const std::vector<std::string>& inputs = call.second;
        EXPECT_LE(inputs.size(), 8U);
        const auto of_a_kind = [&](char kind) {
            return std::all_of(inputs.begin(), inputs.end(),
                               [&](auto& in) { return in[0] == kind; });
        };
        EXPECT_TRUE(of_a_kind('v') || of_a_kind('h') || inputs == std::vector<std::string>{"long"})
            << path;
        ran[path].insert(inputs.begin(), inputs.end());
    }
    ASSERT_EQ(ran.size(), 2U);
    for (const auto& [path, inputs] : ran)
    {
        EXPECT_EQ(inputs.size(), cases.size()) << path;
        for (const Case& c : cases)
            EXPECT_EQ(inputs.count(c.input), 1U) << path << ": " << c.input;
    }
}

// Every hidden case and dialogue of a check starts once every visible one of every submission has
// ended, those that a compile adds as it ends too, though a hidden case is the costliest work.
TEST(Grader, HiddenCasesRunOnceEveryVisibleOneHasEnded)
{
    Scratch scratch;
    const std::string folder = scratch.path() + "/class";
    hand_in_file(folder + "/ana/adds", "#!/bin/sh\n", true);
    hand_in_file(folder + "/ben/adds.cpp", kBuilds, false);
    hand_in_file(folder + "/cem/adds", "#!/bin/sh\n", true);
    CheckSettings settings = settings_in(scratch.path(), FolderShape::one_class);
    settings.programs = {{"adds", ""}};
    std::vector<Case> cases;
    for (int i = 0; i < 10; i++)
        cases.push_back(piped("visible " + std::to_string(i), "v" + std::to_string(i), kOutput));
    cases.push_back(piped("hidden slow", "h-slow", kOutput, false, std::chrono::seconds(30)));
    cases.push_back(piped("hidden", "h", kOutput));
    cases.back().hidden = true;
    cases[10].hidden = true;
    cases.push_back(piped("visible slow", "v-slow", kOutput, false, std::chrono::seconds(20)));
    std::vector<TerminalDialogue> dialogues = {{.name = "v-dialogue", .screen = "", .lines = {}},
                                               {.name = "h-dialogue", .screen = "", .lines = {}}};
    dialogues[1].hidden = true;
    settings.files = {{"", "adds", cases, dialogues}};
    settings.jobs = 6;
    FakeRunner runner;
    runner.builds[kBuilds].built = true;
    runner.build_takes = std::chrono::milliseconds{100};
    for (const Case& c : cases)
        runner.runs[{"adds", c.input}] = printed(kOutput);

    const CheckResult result = check(folder, settings, runner);
    ASSERT_EQ(result.submissions.size(), 3U);
    const std::vector<std::string>& events = runner.events();
    EXPECT_EQ(events.size(), 3 * 2 * (cases.size() + dialogues.size()));
    std::size_t last_visible_end = 0;
    std::size_t first_hidden_start = events.size();
    for (std::size_t i = 0; i < events.size(); i++)
        if (events[i].starts_with("end v"))
            last_visible_end = i;
        else if (events[i].starts_with("start h"))
            first_hidden_start = std::min(first_hidden_start, i);
    EXPECT_LT(last_visible_end, first_hidden_start)
        << "hidden \"" << events.at(first_hidden_start) << "\" came before visible \""
        << events.at(last_visible_end) << "\"";
}

} // namespace

// The feedback files handed back to each student: a hidden case shows its name and how it ended,
// nothing of what it gave, expected or got; nothing of the teacher's stands in them (the class's
// folder, the options, the lines on weaker bounds); and each is named as its submission is.
#include "checking.hpp"
#include "feedback.hpp"
#include "html.hpp"
#include "judge.hpp"
#include "output_check.hpp"
#include "report.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>

namespace
{

namespace fs = std::filesystem;

const std::string kStudent = "Peter M\xc3\xbcller_1234_assignsubmission_file_";

// Bytes of the hidden case that no student may read, each found nowhere else.
const std::string kInput = "417 -2903\n";
const std::string kNote = "the signs cross over";
const std::string kExpected = "quotient -0.1436\n";
const std::string kActual = "quotient 0.1436\n";
const std::string kError = "trace: divided 417\n";

// A case as the checker judges it, after a run that printed `printed`, wrote `error` to
// standard error and exited with `code`.
CaseResult judged(const std::string& name, const std::string& note, const std::string& input,
                  const std::string& expected, const std::string& printed,
                  const std::string& error = "", int code = 0, bool counted = true)
{
    Case c;
    c.name = name;
    c.note = note;
    c.input = input;
    c.output = expected;
    RunResult run;
    run.out = printed;
    run.out_size = printed.size();
    run.err = error;
    run.err_size = error.size();
    run.status = ExitStatus::exited(code);
    return judge(c, run, Limits{}, counted);
}

// A class of one student whose ratio program fails a hidden case first, then a visible one
// with the same difference; passes a hidden case; fails a hidden case alone; and fails a case
// beyond the exercise. The check ran with weaker bounds.
CheckResult with_hidden_cases()
{
    CaseResult hidden = judged("crossed signs", kNote, kInput, kExpected, kActual, kError, 3);
    hidden.hidden = true;
    CaseResult visible =
        judged("worked example", "", "1 -8\n", "quotient -0.125\n", "quotient 0.125\n");
    hidden.difference = visible.difference;
    CaseResult passes = judged("hidden pass", "", "5 5\n", "quotient 1\n", "quotient 1\n");
    passes.hidden = true;
    CaseResult alone = judged("zero divisor", "", "3 0\n", "undefined\n", "inf\n");
    alone.hidden = true;
    CaseResult open = judged("letters", "", "a b\n", "", "quotient 0\n", "", 0, false);
    ProgramResult ratio;
    ratio.program = "ratio";
    ratio.verdict = Verdict::differs;
    ratio.found = "ratio.cpp";
    ratio.cases = {hidden, visible, passes, alone, open};
    CheckResult result;
    result.is_class = true;
    result.folder = "/home/teacher/class-7b";
    result.weaker = {"Weaker bounds: no box (--no-box), the runs may reach the network"};
    result.programs = {"ratio"};
    result.submissions = {{kStudent, {ratio}, {}, false}};
    return result;
}

// What a student reads of it, with each program's failing cases all, and the first alone.
const std::string kHandedBack = "Results for " + kStudent +
                                "\n"
                                "\n"
                                "ratio: differs, 1 of 4 cases match; graded ratio.cpp; beyond the "
                                "exercise: 1 of 1 differs\n"
                                "  worked example: output differs\n"
                                "    input:    1 -8\\n\n"
                                "    expected: quotient -0.125\\n\n"
                                "    actual:   quotient 0.125\\n\n"
                                "    first difference: line 1, column 10\n";
const std::string kOpen = "  beyond the exercise, not counted: 1 of 1 differs\n"
                          "  letters: output differs\n"
                          "    input:    a b\\n\n"
                          "    expected: (empty)\n"
                          "    actual:   quotient 0\\n\n"
                          "    first difference: line 1, column 1\n"
                          "    the output has a final newline that should not be there\n"
                          "5 tests: 1 pass, 3 fail, 0 end in an error, 1 skipped (beyond the "
                          "exercise)\n"
                          "0 of 1 programs match\n";
const std::string kAll = kHandedBack +
                         "  hidden case \"crossed signs\": failed\n"
                         "  hidden case \"zero divisor\": failed\n" +
                         kOpen;
const std::string kFirst = kHandedBack + "  and 2 more failing cases\n" + kOpen;

TEST(Feedback, AHiddenCaseShowsItsNameAndHowItEndedAndNothingOfTheTeachers)
{
    const Scratch scratch;
    const CheckResult result = with_hidden_cases();
    for (const bool first : {false, true})
    {
        const std::string folder = scratch.path() + (first ? "/first" : "/all");
        fs::create_directory(folder);
        write_feedback(folder, result, true, first);
        const std::string text = file_bytes(folder + "/" + kStudent + ".txt");
        EXPECT_TRUE(same_bytes(first ? kFirst : kAll, text));
        const std::string page = file_bytes(folder + "/" + kStudent + ".html");
        for (const char* shown :
             {"<h1>Results for Peter M\xc3\xbcller_1234_assignsubmission_file_</h1>",
              "<p class=\"case hidden\">hidden case <span class=\"name\">crossed signs</span>: "
              "failed</p>",
              "<p class=\"case hidden\">hidden case <span class=\"name\">zero divisor</span>: "
              "failed</p>",
              "<p>the cases beyond the exercise are shown but not counted</p>",
              "<h4>beyond the exercise (not counted)</h4><p class=\"quiet\">1 of 1 differs</p>"})
            EXPECT_NE(page.find(shown), std::string::npos) << shown;
        // No byte of the hidden cases' runs, nor of the teacher's, in either file.
        for (const std::string& file : {text, page})
            for (const std::string& secret :
                 {kInput.substr(0, 9), kNote, kExpected.substr(0, 16), kActual.substr(0, 15),
                  kError.substr(0, 18), std::string("417"), std::string("2903"),
                  std::string("exit status 3"), std::string("undefined"),
                  std::string("hidden pass"), result.folder, std::string("class-7b"),
                  std::string("--"), std::string("Weaker bounds")})
                EXPECT_EQ(file.find(secret), std::string::npos) << secret << " in:\n" << file;
    }
}

// The teacher's report and page show a hidden case in full, marked so.
TEST(Feedback, TheTeachersReportAndPageShowAHiddenCaseInFullMarkedSo)
{
    const CheckResult result = with_hidden_cases();
    const std::string report = text_report(result);
    const std::string hidden = "  crossed signs (hidden): output differs\n"
                               "    note: the signs cross over\n"
                               "    input:    417 -2903\\n\n"
                               "    expected: quotient -0.1436\\n\n"
                               "    actual:   quotient 0.1436\\n\n"
                               "    first difference: line 1, column 10\n"
                               "    standard error: trace: divided 417\\n\n"
                               "    exit status 3\n"
                               "    the same difference in 1 more case:\n"
                               "      worked example, input 1 -8\\n\n"
                               "  zero divisor (hidden): output differs\n"
                               "    input:    3 0\\n\n";
    EXPECT_NE(report.find(hidden), std::string::npos) << report;
    EXPECT_TRUE(report.starts_with(result.weaker.front() + "\n\nChecking /home/teacher/class-7b"));
    const std::string page = html_page(result, result.folder);
    for (const char* shown :
         {"<summary><span class=\"name\">crossed signs</span> (hidden): output differs",
          "<p class=\"note\">note: the signs cross over</p>\n<div class=\"input\"><span>input:"
          "</span><pre class=\"bytes\">417 -2903\\n\n</pre></div>",
          "<li>standard error: trace: divided 417\\n</li><li>exit status 3</li>",
          "<summary><span class=\"name\">zero divisor</span> (hidden): output differs"})
        EXPECT_NE(page.find(shown), std::string::npos) << shown;
}

// Each submission's files are named as it is, and none of them lies outside the folder, even
// where a name read back by merge holds a '/'.
TEST(Feedback, TheFilesAreNamedAsTheSubmissionsAndStayInTheFolder)
{
    const Scratch scratch;
    const std::string folder = scratch.path() + "/feedback";
    fs::create_directory(folder);
    CheckResult result;
    result.is_class = true;
    for (const std::string& name :
         {kStudent, std::string("ann lee"), std::string(".hidden"), std::string(".."),
          std::string("../out"), std::string(251, 'x')})
        result.submissions.push_back({name, {}, {}, true});
    write_feedback(folder, result, true, false);
    std::set<std::string> made;
    for (const auto& entry : fs::directory_iterator(folder))
        made.insert(entry.path().filename().string());
    std::set<std::string> expected;
    for (const std::string& name :
         {kStudent, std::string("ann lee"), std::string(".hidden"), std::string("_.."),
          std::string(".._out"), std::string(200, 'x')})
        for (const char* end : {".txt", ".html"})
            expected.insert(name + end);
    EXPECT_EQ(made, expected);
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 1);
    EXPECT_TRUE(same_bytes("Results for ann lee\n\nnothing handed in\n",
                           file_bytes(folder + "/ann lee.txt")));
}

// A check as a teacher runs it, with a folder of further cases: the feedback names neither the
// class's folder nor the cases', nor an option.
TEST(Feedback, ACheckWithTheTeachersCasesNamesNoFolderOfTheirsInTheFeedback)
{
    const Scratch scratch;
    const std::string cases = scratch.path() + "/teacher-cases";
    fs::create_directory(cases);
    std::ofstream(cases + "/one-to-ten.json") << R"({"program": "one-to-ten", "cases": [
        {"name": "the teacher's", "input": "", "output": "1 2 3\n"}]})";
    const std::string out = scratch.path() + "/feedback";
    const std::string kClass = std::string(FIXTURES_DIR) + "/class";
    const RunResult run =
        checker({"--cases", cases, "--strict", "--first", "--programs", "one-to-ten,even-numbers",
                 "--html", scratch.path() + "/page.html", "--feedback", out, kClass});
    ASSERT_TRUE(exited_with(run, 1)) << said(run);
    EXPECT_NE(run.out.find("Checking " + kClass), std::string::npos) << run.out;
    for (const char* name : {"faults", "layouts"})
        for (const char* end : {".txt", ".html"})
        {
            const std::string file = file_bytes(out + "/" + name + end);
            // The teacher's case is shown where it is the first to fail, and on every page,
            // which shows every failing case.
            EXPECT_EQ(file.find("the teacher") != std::string::npos,
                      std::string(name) == "layouts" || std::string(end) == ".html")
                << file;
            for (const std::string& theirs : {kClass, std::string("fixtures"), cases,
                                              std::string("teacher-cases"), std::string("--")})
                EXPECT_EQ(file.find(theirs), std::string::npos) << theirs << " in:\n" << file;
        }
}

} // namespace

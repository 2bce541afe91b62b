// The report model, in-process: what the text report, the page and the JUnit file show of a
// check is computed once, and each of them prints the same numbers from it.
#include "hidden_cases.hpp"
#include "html.hpp"
#include "judge.hpp"
#include "report.hpp"
#include "report_model.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace
{

// A case as the checker judges it, after a run that printed `printed` and exited with 0.
CaseResult judged(const std::string& name, const std::string& expected, const std::string& printed,
                  bool counted = true)
{
    Case c;
    c.name = name;
    c.input = name;
    c.output = expected;
    RunResult run;
    run.out = printed;
    run.out_size = printed.size();
    run.status = ExitStatus::exited(0);
    return judge(c, run, Limits{}, counted);
}

ProgramResult ran(const std::string& program, std::vector<CaseResult> cases)
{
    ProgramResult p;
    p.program = program;
    p.found = program + ".cpp";
    p.cases = std::move(cases);
    const bool all = std::all_of(p.cases.begin(), p.cases.end(),
                                 [](const CaseResult& c) { return c.passed || !c.counted; });
    p.verdict = all ? Verdict::match : Verdict::differs;
    return p;
}

ProgramResult missing(const std::string& program)
{
    ProgramResult p;
    p.program = program;
    p.verdict = Verdict::missing;
    p.why = "no " + program + ".cpp";
    return p;
}

} // namespace

TEST(ReportModel, ASameDifferenceIsOneGroupInEachProgramWithItsSpanMarked)
{
    // A blank missing after "sum:" is the same difference whatever the number; another output
    // is one of its own, and so is the blank missing in a case beyond the exercise.
    SubmissionResult s{
        "ann",
        {ran("sum-two", {judged("one", "sum: 3\n", "sum:3\n"), judged("two", "sum: 5\n", "sum:5\n"),
                         judged("three", "sum: 7\n", "total: 7\n"),
                         judged("open", "sum: 9\n", "sum:9\n", false)}),
         ran("sum-three", {judged("one", "sum: 6\n", "sum:6\n")})},
        {},
        false};
    const SubmissionModel m = submission_model(s);
    const std::vector<CaseResult>& cases = s.programs[0].cases;

    const FailingCases& failing = m.programs[0].failing;
    EXPECT_EQ(failing.cases, 3u);
    ASSERT_EQ(failing.groups.size(), 2u);
    EXPECT_EQ(failing.groups[0].shown, &cases[0]);
    EXPECT_EQ(failing.groups[0].same, std::vector<const CaseResult*>{&cases[1]});
    EXPECT_EQ(failing.groups[1].shown, &cases[2]);
    EXPECT_TRUE(failing.groups[1].same.empty());
    // The span is the blank alone in what was expected, and nothing in what came.
    EXPECT_EQ(failing.groups[0].marked.from, 4u);
    EXPECT_EQ(failing.groups[0].marked.expected_to, 5u);
    EXPECT_EQ(failing.groups[0].marked.actual_to, 4u);

    ASSERT_EQ(m.programs[0].open_failing.groups.size(), 1u);
    EXPECT_EQ(m.programs[0].open_failing.groups[0].shown, &cases[3]);
    EXPECT_EQ(m.programs[0].open_failed, 1u);
    // The same digest in another program is that program's own group.
    ASSERT_EQ(m.programs[1].failing.groups.size(), 1u);
    EXPECT_TRUE(m.programs[1].failing.groups[0].same.empty());

    // The page marks that span, and the report lists the case that shows it again.
    CheckResult result;
    result.programs = {"sum-two", "sum-three"};
    result.submissions = {s};
    const std::string page = html_page(result, "ann");
    EXPECT_NE(page.find("<pre class=\"bytes out\">sum:<mark> </mark>3\\n\n</pre>"),
              std::string::npos);
    EXPECT_NE(page.find("<pre class=\"bytes out\">sum:<mark></mark>3\\n\n</pre>"),
              std::string::npos);
    EXPECT_NE(text_report(result).find("    the same difference in 1 more case:\n"
                                       "      two, input two\n"
                                       "  three: output differs\n"),
              std::string::npos);
}

// Failing cases, each an expected and an actual output, and the groups they make: each
// group's case shown, those with the same difference, and those that first differ the same way.
struct Grouping
{
    std::string what;
    std::vector<std::pair<std::string, std::string>> outputs; // of cases "1", "2", ...
    std::vector<std::string> groups;                          // "shown; same ...; alike ..."
};

const Grouping kGroupings[] = {
    {"a blank missing, and in one case a number wrong after it",
     {{"sum: 3\nproduct: 2\n", "sum:3\nproduct: 2\n"},
      {"sum: 5\nproduct: 6\n", "sum:5\nproduct: 7\n"},
      {"sum: 7\nproduct: 12\n", "sum:7\nproduct: 12\n"}},
     {"1; 3; 2"}},
    {"the rest differs in each case",
     {{"sum: 3\n1\n", "sum:3\n2\n"}, {"sum: 4\n5\n", "sum:4\n6\n"}, {"sum: 5\n7\n", "sum:5\n\n"}},
     {"1; ; 2 3"}},
    {"the same place, another byte come there",
     {{"sum: 3\n", "sum:3\n"}, {"sum: 3\n", "sum:_3\n"}},
     {"1; ; ", "2; ; "}},
    {"the same change in another place",
     {{"sum: 3\nx\n", "sum:3\ny\n"}, {"ab\nsum: 3\nx\n", "ab\nsum:3\nz\n"}},
     {"1; ; ", "2; ; "}},
    {"a final newline missing, and a line wrong before it",
     {{"1\n2\n", "1\n2"}, {"1\n2\n3\n", "1\n2\n3"}, {"1\n2\n", "1\n4"}},
     {"1; 2; ", "3; ; "}},
    {"outputs that run alike again only far on",
     {{std::string(50, 'a') + "\n", std::string(50, 'b') + "\n"},
      {std::string(50, 'a') + "\n", std::string(49, 'b') + "\n"}},
     {"1; ; ", "2; ; "}},
};

// A group as the table writes it.
std::string written(const DifferenceGroup& group)
{
    const auto names = [](const std::vector<const CaseResult*>& cases)
    {
        std::string text;
        for (const CaseResult* c : cases)
            text += (text.empty() ? "" : " ") + c->name;
        return text;
    };
    return group.shown->name + "; " + names(group.same) + "; " + names(group.alike);
}

TEST(ReportModel, CasesThatFirstDifferTheSameWayAreNamedUnderTheFirst)
{
    for (const Grouping& g : kGroupings)
    {
        std::vector<CaseResult> cases;
        for (const auto& [expected, actual] : g.outputs)
            cases.push_back(judged(std::to_string(cases.size() + 1), expected, actual));
        const SubmissionResult s{"ann", {ran("sum-two", cases)}, {}, false};
        const SubmissionModel m = submission_model(s);
        std::vector<std::string> groups;
        for (const DifferenceGroup& group : m.programs[0].failing.groups)
            groups.push_back(written(group));
        EXPECT_EQ(groups, g.groups) << g.what;
        EXPECT_EQ(m.programs[0].failing.cases, g.outputs.size()) << g.what;
    }

    // The report names them after the cases of the same difference; the page too.
    std::vector<CaseResult> cases;
    for (const auto& [expected, actual] : kGroupings[0].outputs)
        cases.push_back(judged("case " + std::to_string(cases.size() + 1), expected, actual));
    CheckResult result;
    result.programs = {"sum-two"};
    result.submissions = {{"ann", {ran("sum-two", cases)}, {}, false}};
    const std::string report = text_report(result);
    EXPECT_NE(report.find("    first difference: line 1, column 5\n"
                          "    the same difference in 1 more case:\n"
                          "      case 3, input case 3\n"
                          "    and 1 more case differs the same way: case 2\n"
                          "3 tests: "),
              std::string::npos)
        << report;
    EXPECT_NE(html_page(result, "ann")
                  .find("<p class=\"same\">and 1 more case differs the same way: <span "
                        "class=\"name\">case 2</span></p>\n</details>"),
              std::string::npos);

    // Handed back, a hidden case leads no group and is named in none: the first case not hidden
    // leads, the others not hidden keep their places under it, and the hidden one stands alone
    // after them, so that nothing tells how its output differs.
    result.submissions[0].programs[0].cases[0].hidden = true;
    const SubmissionModel m = submission_model(result.submissions[0]);
    const FailingCases back = as_handed_back(m.programs[0].failing);
    ASSERT_EQ(back.groups.size(), 2u);
    EXPECT_EQ(written(back.groups[0]), "case 3; ; case 2");
    EXPECT_EQ(written(back.groups[1]), "case 1; ; ");
}

TEST(ReportModel, TheReportThePageAndJUnitSumUpAClassFromTheSameTotals)
{
    CheckResult result;
    result.is_class = true;
    result.programs = {"sum-two", "sum-three"};
    result.submissions = {
        {"ann",
         {ran("sum-two", {judged("one", "3\n", "3\n")}),
          ran("sum-three", {judged("one", "6\n", "6\n")})},
         {},
         false},
        {"ben",
         {ran("sum-two", {judged("one", "3\n", "3\n"), judged("two", "5\n", "4\n")}),
          missing("sum-three")},
         {},
         false},
        // Handed in empty, with no program at all: its cells are missing ones.
        {"cy", {}, {}, true},
    };
    const ReportModel model = report_model(result);
    const Totals& t = model.totals;
    EXPECT_EQ(t.submissions, 3u);
    EXPECT_EQ(t.programs, 2u);
    EXPECT_EQ(t.passing, (std::vector<std::size_t>{1, 1}));
    EXPECT_EQ(t.matching, 2u);
    EXPECT_EQ(t.tests.tests, 5u);
    EXPECT_EQ(t.tests.passed, 3u);
    EXPECT_EQ(t.tests.failures, 2u);
    ASSERT_EQ(t.most_common.size(), 2u);
    EXPECT_EQ(t.most_common[0].name, "output");
    EXPECT_FALSE(t.most_common[0].programs);
    EXPECT_EQ(t.most_common[1].name, "missing");
    EXPECT_TRUE(t.most_common[1].programs);
    EXPECT_EQ(model.cell(1, 0)->cell, "1/2");
    EXPECT_EQ(model.cell(2, 0), nullptr);

    const std::string in_words = tests_words(t.tests);
    EXPECT_EQ(in_words, "5 tests: 3 pass, 2 fail, 0 end in an error, 0 skipped (beyond the "
                        "exercise)");
    const std::string report = text_report(result);
    EXPECT_NE(report.find("ben         1/2      -          0/2\n"
                          "cy          0/2\n"
                          "passing     1/3      1/3\n"),
              std::string::npos);
    EXPECT_NE(report.find(in_words + "\n2 of 6 programs match in all\n"), std::string::npos);
    const std::string page = html_page(result, "class");
    EXPECT_NE(page.find("passing, of 3</th><td class=\"count\">1</td><td class=\"count\">1</td>"
                        "<td class=\"total\">2/6</td>"),
              std::string::npos);
    EXPECT_NE(page.find("<p>" + in_words + "; 2 of 6 programs match in all</p>"),
              std::string::npos);
    EXPECT_NE(junit_results(result).find("<testsuites name=\"check-exercises\" tests=\"5\" "
                                         "failures=\"2\" errors=\"0\" skipped=\"0\""),
              std::string::npos);
}

TEST(ReportModel, NothingHandedInIsToldApartFromAProgramMissing)
{
    ProgramResult missing;
    missing.program = "sum-two";
    missing.verdict = Verdict::missing;
    missing.why = "no sum-two.cpp";
    missing.counting = 5;
    CheckResult result;
    result.folder = "class";
    result.is_class = true;
    result.programs = {"sum-two"};
    result.submissions = {{.name = "empty", .programs = {missing}, .not_graded = {}, .empty = true},
                          {.name = "stray", .programs = {missing}, .not_graded = {}}};
    const std::string report = text_report(result);
    EXPECT_NE(report.find("submission  sum-two  total\n"
                          "empty       none     0/1\n"
                          "stray       -        0/1\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("big too large;\n  none nothing handed in\n"), std::string::npos)
        << report;
    EXPECT_EQ(csv_results(result), "submission,name,id,matching,selected,sum-two,sum-two:passed,"
                                   "sum-two:counted,commit,committed,marked_late\r\n"
                                   "empty,empty,,0,1,nothing-handed-in,0,5,,,no\r\n"
                                   "stray,stray,,0,1,missing,0,5,,,no\r\n");
}

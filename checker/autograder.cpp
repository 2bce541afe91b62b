#include "autograder.hpp"

#include "escape.hpp"
#include "hidden_cases.hpp"
#include "report.hpp"
#include "scores.hpp"
#include "wording.hpp"

#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace
{

using nlohmann::ordered_json;

// A case's points to ten thousandths, so that a program's cases add up to its points.
double kept_finer(double points)
{
    return std::round(points * 10000) / 10000;
}

// What the student reads of a case: how it ended and, of a case that is not hidden, the
// report's lines on it.
std::string case_output(const CaseResult& c)
{
    if (c.hidden)
        return "hidden case: " + hidden_outcome(c);
    if (c.passed)
        return "passed";
    std::string text = printable(c.summary);
    for (const std::string& line : c.detail)
        text += "\n" + printable(line);
    return text;
}

ordered_json test(const std::string& name, double score, double most, const std::string& output,
                  bool hidden)
{
    return {{"name", readable(name)},
            {"score", kept_finer(score)},
            {"max_score", kept_finer(most)},
            {"output", output},
            {"visibility", hidden ? "hidden" : "visible"}};
}

// A program's tests: one for each case, or one for the program where no case ran or its
// points are all or nothing.
void add_tests(ordered_json& tests, const ProgramResult& p, const ProgramScore& score,
               const Grading& grading)
{
    if (p.cases.empty() || points_rule(grading, p.program).all_or_nothing)
    {
        const bool hidden = std::any_of(p.cases.begin(), p.cases.end(),
                                        [](const CaseResult& c) { return c.hidden; });
        const std::string output = p.cases.empty()
                                       ? name_of(p.verdict) + std::string(": ") + printable(p.why)
                                       : std::string(name_of(p.verdict)) + ", " +
                                             std::to_string(p.counted_passed()) + " of " +
                                             std::to_string(p.counted()) + " cases match" +
                                             (hidden ? " (hidden cases among them)" : "");
        tests.push_back(test(p.program, score.points, score.most, output, false));
        return;
    }
    for (const CaseResult& c : p.cases)
    {
        if (!c.counted)
            continue;
        const double worth = case_worth(c, p, grading);
        tests.push_back(
            test(p.program + ": " + c.name, c.passed ? worth : 0, worth, case_output(c), c.hidden));
    }
}

// Without an assignment, each program is worth one point, earned in proportion to its cases.
Grading one_point_each(const CheckResult& result)
{
    Grading grading;
    for (const std::string& program : result.programs)
        grading.programs.push_back({.program = program, .points = 1, .all_or_nothing = false});
    return grading;
}

} // namespace

std::optional<std::string> autograder_results(const CheckResult& result)
{
    if (result.is_class || result.submissions.size() != 1)
        throw std::runtime_error("--autograder-json: the file holds one submission's points, and " +
                                 result.folder + " is a class of " +
                                 std::to_string(result.submissions.size()) +
                                 "; grade each submission on its own");
    const Grading grading = result.graded ? result.grading : one_point_each(result);
    const SubmissionResult& s = result.submissions.front();
    const SubmissionScore score = submission_score(s, grading);
    if (score.incomplete)
        return std::nullopt;
    ordered_json tests = ordered_json::array();
    double seconds = 0;
    for (std::size_t i = 0; i < s.programs.size(); i++)
    {
        add_tests(tests, s.programs[i], score.programs[i], grading);
        // How long a hidden case took is the program's to choose from its input: not told.
        for (const CaseResult& c : s.programs[i].cases)
            if (!c.hidden)
                seconds += c.seconds;
    }
    // What the late rule took, as a test of its own, so that the tests add up to the score.
    if (score.penalty > 0)
        tests.push_back(test("late", -score.penalty, 0,
                             "handed in " + std::to_string(score.late_days) +
                                 (score.late_days == 1 ? " day" : " days") +
                                 " late: " + points_text(score.penalty) + " of " +
                                 points_text(score.earned) + " points taken off",
                             false));
    const ordered_json top = {{"score", hundredths(score.points)},
                              {"max_score", hundredths(score.most)},
                              {"execution_time", std::round(seconds * 1000) / 1000},
                              {"output", feedback_report(result, 0)},
                              {"tests", tests}};
    return top.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

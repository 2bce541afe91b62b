#include "outputs.hpp"

#include "autograder.hpp"
#include "csv.hpp"
#include "feedback.hpp"
#include "html.hpp"
#include "report.hpp"
#include "results_json.hpp"
#include "scores.hpp"
#include "usage_error.hpp"
#include "wording.hpp"
#include "write_file.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

void Outputs::prepare() const
{
    // Writing empty text proves each path writable, at the price of whatever the file held before.
    for (const std::string& file : {json, junit, csv, html, autograder})
        if (!file.empty())
            write_file(file, "");
    std::error_code error;
    if (!feedback.empty())
    {
        fs::create_directories(feedback, error);
        // The folder's existence decides, not the error code: one already there will do, while a
        // plain file of that name is refused.
        if (!fs::is_directory(feedback, error))
            throw UsageError("--feedback: cannot make the folder " + feedback);
    }
}

void write_outputs(const CheckResult& result, const Outputs& outputs)
{
    // The one result file that a class cannot have is refused before any other is written.
    std::optional<std::string> autograder;
    if (!outputs.autograder.empty())
        autograder = autograder_results(result);
    const char* no_colour = std::getenv("NO_COLOR");
    ReportStyle style;
    style.first = outputs.first;
    style.colour =
        outputs.colour == "always" || (outputs.colour == "auto" && isatty(STDOUT_FILENO) == 1 &&
                                       (no_colour == nullptr || *no_colour == '\0'));
    std::cout << text_report(result, style) << std::flush;
    if (!outputs.html.empty())
        write_file(outputs.html, html_page(result, result.folder));
    if (!outputs.feedback.empty())
        write_feedback(outputs.feedback, result, !outputs.html.empty(), outputs.first);
    if (!outputs.json.empty())
        write_file(outputs.json, json_results(result));
    if (!outputs.junit.empty())
        write_file(outputs.junit, junit_results(result));
    if (!outputs.csv.empty())
        write_file(outputs.csv, csv_results(result));
    if (autograder)
        write_file(outputs.autograder, *autograder);
    else if (!outputs.autograder.empty())
    {
        // The file is ours, made before grading or left from an earlier check: the hosted
        // grader must find none, or it takes its score as the grade.
        std::error_code error;
        fs::remove(outputs.autograder, error);
        if (error)
            throw std::runtime_error("--autograder-json: cannot remove " + outputs.autograder +
                                     ": " + error.message());
        std::cerr << "check-exercises: " << no_autograder_results(outputs.autograder) << "\n";
    }
}

int exit_status(const CheckResult& result)
{
    // A case the checker could not carry out leaves the check without a grade, whatever the
    // others came to.
    for (const SubmissionResult& s : result.submissions)
        for (const ProgramResult& p : s.programs)
            if (p.verdict == Verdict::incomplete)
                return kNotGraded;
    const bool all = std::all_of(result.submissions.begin(), result.submissions.end(),
                                 [&](const SubmissionResult& s)
                                 {
                                     return result.graded
                                                ? submission_score(s, result.grading).passed
                                                : s.matching() == s.programs.size();
                                 });
    // A class with no submission has nothing that matches, unless it is a part of one.
    return all && (!result.submissions.empty() || result.shards > 0) ? 0 : 1;
}

#include "csv.hpp"

#include "escape.hpp"
#include "scores.hpp"
#include "wording.hpp"

#include <map>
#include <set>

namespace
{

// The cells from `points` to `penalty`. Of a submission the checker failed on, only its most
// and its `passed`, incomplete: a grade book that imports a number would take it as the grade.
std::string score_cells(const SubmissionScore& score)
{
    if (score.incomplete)
        return ",," + points_text(score.most) + ",," + passed_word(score) + ",,";
    return "," + points_text(score.points) + "," + points_text(score.most) + "," +
           share_text(score.grade()) + "," + passed_word(score) + "," +
           std::to_string(score.late_days) + "," + points_text(score.penalty);
}

// The cells of a submission's row, from its name to `marked_late`.
std::string row(const SubmissionResult& s, const CheckResult& result)
{
    const bool graded = result.graded;
    // The student's name is the folder's where no course site named it.
    const Provenance& from = s.provenance;
    std::string text = csv(readable(s.name)) + "," +
                       csv(readable(from.student.empty() ? s.name : from.student)) + "," +
                       csv(readable(from.id)) + "," + std::to_string(s.matching()) + "," +
                       std::to_string(s.programs.size());
    const SubmissionScore score = graded ? submission_score(s, result.grading) : SubmissionScore{};
    for (std::size_t i = 0; i < s.programs.size(); i++)
    {
        const ProgramResult& p = s.programs[i];
        // Out of the cases that would count, even where none ran.
        text += "," + (s.empty ? std::string("nothing-handed-in") : csv(name_of(p.verdict))) + "," +
                std::to_string(p.counted_passed()) + "," + std::to_string(p.out_of());
        // A program the checker failed on has no points of its own to import.
        if (graded && score.programs[i].incomplete)
            text += ",";
        else if (graded)
            text += "," + points_text(score.programs[i].points);
    }
    if (graded)
        text += score_cells(score);
    return text + "," + csv(from.commit) + "," + csv(from.committed) + "," +
           (from.marked_late ? "yes" : "no");
}

// The late columns of a row: of the student's late files graded apart, where they are, else
// empty cells.
std::string late_cells(const SubmissionResult* late, const CheckResult& result)
{
    const bool graded = result.graded;
    if (late == nullptr)
        return graded ? ",,,,,,,,," : ",,,";
    std::string text = "," + csv(readable(late->name)) + "," + std::to_string(late->matching()) +
                       "," + std::to_string(late->programs.size());
    if (graded)
        text += score_cells(submission_score(*late, result.grading));
    return text;
}

} // namespace

std::string csv_results(const CheckResult& result)
{
    const bool graded = result.graded;
    // A flat download's late files graded apart (--late separate) are in the row of the
    // student's on-time submission, where there is one, so that each student has one row: a
    // grade book imports rows by the student's id.
    std::set<std::string> names;
    for (const SubmissionResult& s : result.submissions)
        names.insert(s.name);
    std::map<std::string, const SubmissionResult*> late_of;
    for (const SubmissionResult& s : result.submissions)
        if (!s.provenance.late_of.empty() && s.provenance.late_of != s.name &&
            names.contains(s.provenance.late_of))
            late_of.emplace(s.provenance.late_of, &s);
    const bool late_columns = !late_of.empty();
    std::string text = "submission,name,id,matching,selected";
    for (const std::string& program : result.programs)
        text += "," + csv(program) + "," + csv(program + ":passed") + "," +
                csv(program + ":counted") + (graded ? "," + csv(program + ":points") : "");
    if (graded)
        text += ",points,max_points,grade,passed,late_days,penalty";
    text += ",commit,committed,marked_late";
    if (late_columns)
        text += std::string(",late:submission,late:matching,late:selected") +
                (graded ? ",late:points,late:max_points,late:grade,late:passed,late:late_days,"
                          "late:penalty"
                        : "");
    text += "\r\n";
    for (const SubmissionResult& s : result.submissions)
    {
        const auto folded = late_of.find(s.provenance.late_of);
        if (folded != late_of.end() && folded->second == &s)
            continue;
        text += row(s, result);
        if (late_columns)
        {
            const auto late = late_of.find(s.name);
            text += late_cells(late == late_of.end() ? nullptr : late->second, result);
        }
        text += "\r\n";
    }
    return text;
}

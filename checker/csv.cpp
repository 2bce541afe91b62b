#include "csv.hpp"

#include "escape.hpp"
#include "scores.hpp"
#include "wording.hpp"

std::string csv_results(const CheckResult& result)
{
    const bool graded = result.graded;
    std::string text = "submission,name,id,matching,selected";
    for (const std::string& program : result.programs)
        text += "," + csv(program) + "," + csv(program + ":passed") + "," +
                csv(program + ":counted") + (graded ? "," + csv(program + ":points") : "");
    if (graded)
        text += ",points,max_points,grade,passed,late_days,penalty";
    text += ",commit,committed,marked_late\r\n";
    for (const SubmissionResult& s : result.submissions)
    {
        // The student's name is the folder's where no course site named it.
        const Provenance& from = s.provenance;
        text += csv(readable(s.name)) + "," +
                csv(readable(from.student.empty() ? s.name : from.student)) + "," +
                csv(readable(from.id)) + "," + std::to_string(s.matching()) + "," +
                std::to_string(s.programs.size());
        const SubmissionScore score =
            graded ? submission_score(s, result.grading) : SubmissionScore{};
        for (std::size_t i = 0; i < s.programs.size(); i++)
        {
            const ProgramResult& p = s.programs[i];
            // Out of the cases that would count, even where none ran.
            text += "," + (s.empty ? std::string("nothing-handed-in") : csv(name_of(p.verdict))) +
                    "," + std::to_string(p.counted_passed()) + "," + std::to_string(p.out_of());
            if (graded)
                text += "," + points_text(score.programs[i].points);
        }
        if (graded)
            text += "," + points_text(score.points) + "," + points_text(score.most) + "," +
                    share_text(score.grade()) + "," + passed_word(score) + "," +
                    std::to_string(score.late_days) + "," + points_text(score.penalty);
        text += "," + csv(from.commit) + "," + csv(from.committed) + "," +
                (from.marked_late ? "yes" : "no") + "\r\n";
    }
    return text;
}

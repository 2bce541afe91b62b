#include "grading_json.hpp"

#include "cases.hpp"
#include "escape.hpp"
#include "scores.hpp"

#include <cmath>

namespace
{

using nlohmann::json;
using nlohmann::ordered_json;

// 9999-12-31 at the latest.
constexpr double kLatest = 253402300799;

} // namespace

ordered_json to_json(const Grading& grading)
{
    ordered_json programs = ordered_json::array();
    for (const ProgramPoints& p : grading.programs)
        programs.push_back({{"program", p.program},
                            {"points", p.points},
                            {"earn", p.all_or_nothing ? "all-or-nothing" : "proportional"}});
    ordered_json one = {{"file", readable(grading.assignment)},
                        {"title", readable(grading.title)},
                        {"programs", programs},
                        {"pass", {{grading.pass_is_share ? "share" : "points", grading.pass}}},
                        {"standard_error", grading.error_output_fails ? "fails" : "shown"},
                        {"open", grading.open_skipped ? "skip" : "run"},
                        {"late", nullptr}};
    if (grading.late)
        one["late"] = {{"deadline", grading.late_rule.deadline},
                       {"deadline_at", grading.late_rule.deadline_at},
                       {"per_day", grading.late_rule.per_day},
                       {"cap", grading.late_rule.cap},
                       {"dates", readable(grading.late_rule.dates)}};
    return one;
}

Grading grading_from_json(const Object& o)
{
    Grading grading;
    grading.assignment = from_readable(o.text("file"));
    grading.title = from_readable(o.text("title"));
    const json& programs = o.list("programs");
    for (std::size_t i = 0; i < programs.size(); i++)
    {
        const Object p(programs[i], o.at("programs")[i]);
        const std::string earn = p.text("earn");
        if (earn != "proportional" && earn != "all-or-nothing")
            p.at("earn").refuse(in_quotes(earn) + " is neither proportional nor all-or-nothing");
        grading.programs.push_back(
            {.program = p.text("program"),
             .points = p.number("points", 0, static_cast<double>(kMostPoints)),
             .all_or_nothing = earn == "all-or-nothing"});
    }
    const Object pass(o.field("pass"), o.at("pass"));
    grading.pass_is_share = pass.has("share");
    grading.pass = grading.pass_is_share
                       ? pass.number("share", 0, 1)
                       : pass.number("points", 0, static_cast<double>(kMostPoints));
    grading.error_output_fails = o.text("standard_error") != "shown";
    grading.open_skipped = o.text("open") == "skip";
    grading.late = !o.field("late").is_null();
    if (grading.late)
    {
        const Object late(o.field("late"), o.at("late"));
        grading.late_rule = {.deadline = late.text("deadline"),
                             .deadline_at =
                                 static_cast<std::int64_t>(late.number("deadline_at", 0, kLatest)),
                             .per_day = late.number("per_day", 0, 1),
                             .cap = late.number("cap", 0, 1),
                             .dates = from_readable(late.text("dates"))};
    }
    return grading;
}

void put_points(ordered_json& submission, const SubmissionResult& s, const Grading& grading)
{
    const SubmissionScore score = submission_score(s, grading);
    for (std::size_t i = 0; i < s.programs.size(); i++)
    {
        ordered_json& program = submission["programs"][i];
        program["points"] = hundredths(score.programs[i].points);
        program["max_points"] = hundredths(score.programs[i].most);
    }
    submission["points"] = hundredths(score.points);
    submission["max_points"] = hundredths(score.most);
    submission["grade"] = std::round(score.grade() * 10000) / 10000;
    submission["passed"] = score.passed;
    if (score.incomplete)
        submission["incomplete"] = true;
    submission["late_days"] = score.late_days;
    submission["penalty"] = hundredths(score.penalty);
}

#include "scores.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

std::string trimmed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string shown = text;
    if (shown.find('.') != std::string::npos)
    {
        while (shown.back() == '0')
            shown.pop_back();
        if (shown.back() == '.')
            shown.pop_back();
    }
    return shown == "-0" ? "0" : shown;
}

const ProgramPoints kOnePoint{};

} // namespace

double hundredths(double points)
{
    return std::round(points * 100) / 100;
}

const ProgramPoints& points_rule(const Grading& grading, const std::string& program)
{
    const auto at = std::find_if(grading.programs.begin(), grading.programs.end(),
                                 [&](const ProgramPoints& p) { return p.program == program; });
    return at == grading.programs.end() ? kOnePoint : *at;
}

ProgramScore program_score(const ProgramResult& program, const Grading& grading)
{
    const ProgramPoints& rule = points_rule(grading, program.program);
    ProgramScore score{.points = 0, .most = rule.points};
    score.incomplete = program.verdict == Verdict::incomplete;
    if (program.verdict == Verdict::match)
        score.points = rule.points;
    else if (!rule.all_or_nothing && program.points_out_of() > 0)
    {
        double passed = 0;
        for (const CaseResult& c : program.cases)
            if (c.counted && c.passed)
                passed += c.points;
        score.points = hundredths(rule.points * passed / program.points_out_of());
    }
    return score;
}

SubmissionScore submission_score(const SubmissionResult& submission, const Grading& grading)
{
    SubmissionScore score;
    for (const ProgramResult& p : submission.programs)
    {
        score.programs.push_back(program_score(p, grading));
        score.earned += score.programs.back().points;
        score.most += score.programs.back().most;
        score.incomplete = score.incomplete || score.programs.back().incomplete;
    }
    score.earned = hundredths(score.earned);
    score.most = hundredths(score.most);
    score.points = score.earned;
    score.dated = !submission.handed_in.empty();
    score.by_commit = score.dated && submission.dated_by_commit;
    score.marked_late = submission.provenance.marked_late;
    score.on_time_by_site = !score.dated && submission.provenance.late_files_apart;
    const LateRule& late = grading.late_rule;
    if (grading.late && score.dated && submission.handed_in_at > late.deadline_at)
    {
        const std::int64_t after = submission.handed_in_at - late.deadline_at;
        score.late_days = (after + 86399) / 86400;
        const double taken = late.per_day * static_cast<double>(score.late_days) * score.most;
        score.points =
            hundredths(std::min(std::max(score.earned - taken, 0.0), late.cap * score.most));
        score.points = std::min(score.points, score.earned);
        score.penalty = hundredths(score.earned - score.points);
    }
    score.passed = !score.incomplete && score.points + 1e-9 >= pass_mark(grading, score.most);
    return score;
}

double case_worth(const CaseResult& c, const ProgramResult& program, const Grading& grading)
{
    const double out_of = program.points_out_of();
    if (!c.counted || out_of <= 0)
        return 0;
    return points_rule(grading, program.program).points * c.points / out_of;
}

double pass_mark(const Grading& grading, double most)
{
    return grading.pass_is_share ? hundredths(grading.pass * most) : grading.pass;
}

std::string points_text(double points)
{
    return trimmed(hundredths(points), 2);
}

std::string share_text(double share)
{
    return trimmed(share, 4);
}

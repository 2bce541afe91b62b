#include "results.hpp"

#include <algorithm>
#include <map>

namespace
{

std::size_t count(const std::vector<CaseResult>& cases, bool counted, bool passed_only)
{
    return static_cast<std::size_t>(std::count_if(
        cases.begin(), cases.end(),
        [&](const CaseResult& c) { return c.counted == counted && (c.passed || !passed_only); }));
}

} // namespace

std::size_t ProgramResult::counted() const
{
    return count(cases, true, false);
}

std::size_t ProgramResult::counted_passed() const
{
    return count(cases, true, true);
}

std::size_t ProgramResult::out_of() const
{
    return cases.empty() ? counting : counted();
}

double ProgramResult::points_out_of() const
{
    if (cases.empty())
        return counting_points;
    double points = 0;
    for (const CaseResult& c : cases)
        points += c.counted ? c.points : 0;
    return points;
}

std::size_t ProgramResult::open() const
{
    return count(cases, false, false);
}

std::size_t ProgramResult::open_passed() const
{
    return count(cases, false, true);
}

std::size_t SubmissionResult::matching() const
{
    return static_cast<std::size_t>(std::count_if(programs.begin(), programs.end(),
                                                  [](const ProgramResult& p)
                                                  { return p.verdict == Verdict::match; }));
}

std::vector<Identical> identical_sources(const std::vector<SubmissionResult>& submissions,
                                         const std::vector<std::string>& programs)
{
    std::vector<Identical> identical;
    for (std::size_t p = 0; p < programs.size(); p++)
    {
        const auto source = [&](std::size_t s) -> const ProgramResult*
        {
            const std::vector<ProgramResult>& of = submissions[s].programs;
            return p < of.size() && !of[p].source_digest.empty() ? &of[p] : nullptr;
        };
        // The submissions with a source of each shape, in their order: only two of one shape
        // are a pair, so that the time grows with the pairs, not with the square of the class.
        std::map<std::string, std::vector<std::size_t>> of_shape;
        for (std::size_t s = 0; s < submissions.size(); s++)
            if (const ProgramResult* one = source(s))
                of_shape[one->shape_digest].push_back(s);
        for (std::size_t a = 0; a < submissions.size(); a++)
        {
            const ProgramResult* one = source(a);
            if (one == nullptr)
                continue;
            const std::vector<std::size_t>& same = of_shape.at(one->shape_digest);
            for (auto b = std::upper_bound(same.begin(), same.end(), a); b != same.end(); ++b)
                identical.push_back({programs[p], submissions[a].name, submissions[*b].name,
                                     one->source_digest == source(*b)->source_digest});
        }
    }
    return identical;
}

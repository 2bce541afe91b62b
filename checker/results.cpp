/*
 * Derives counts and points from the stored results, and finds submissions that share a source.
 * The counts are worked out from the cases at each call, so they follow any change to them. The
 * search for shared sources uses digests already stored with each program and compares no source
 * text itself.
 */
#include "results.hpp"

#include <algorithm>
#include <map>

namespace
{

// `counted` picks which kind of case to look at, and `passed_only` narrows it to those that
// passed; the four counts of a program are its four combinations.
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

// Unlike `counted`, which is 0 when no case ran, this falls back on the stored `counting`, so a
// program that could not run is still measured against a total.
std::size_t ProgramResult::out_of() const
{
    return cases.empty() ? counting : counted();
}

double ProgramResult::points_out_of() const
{
    if (cases.empty())
        return counting_points;
    double points = 0;
    // Cases worth 2 and 3 that count and one worth 1 that does not make 5.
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
        // Each source's digest of each likeness, where it has one; the time grows with the
        // class, not with its square.
        const auto digest = [&](std::size_t s, Alike alike) -> const std::string&
        {
            // Static because the function returns a reference, which must outlive the call.
            static const std::string kNone;
            const std::vector<ProgramResult>& of = submissions[s].programs;
            // Programs are matched by position, so each submission's list must follow the order of
            // `programs`; a shorter list simply has no digest here.
            if (p >= of.size() || of[p].source_digest.empty())
                return kNone;
            switch (alike)
            {
            case Alike::byte_for_byte:
                return of[p].source_digest;
            case Alike::but_for_layout:
                return of[p].shape_digest;
            case Alike::but_for_names:
            case Alike::count:
                break;
            }
            return of[p].names_digest;
        };
        for (std::size_t a = 0; a < static_cast<std::size_t>(Alike::count); a++)
        {
            const auto alike = static_cast<Alike>(a);
            std::map<std::string, std::vector<std::size_t>> of_digest;
            // Sources without a digest are left out, or they would all fall into one group.
            // Indices go in ascending order.
            for (std::size_t s = 0; s < submissions.size(); s++)
                if (!digest(s, alike).empty())
                    of_digest[digest(s, alike)].push_back(s);
            std::vector<std::vector<std::size_t>> groups;
            for (auto& entry : of_digest)
            {
                // If 0 and 1 are the same bytes and 2 differs in layout alone, the first pass
                // reports 0 and 1, the second all three, and the third finds the same three and
                // stays silent.
                std::vector<std::size_t>& group = entry.second;
                // The same submissions as a stricter likeness holds are told there.
                const bool told = a > 0 && std::all_of(group.begin(), group.end(),
                                                       [&](std::size_t s) {
                                                           return digest(s, Alike(a - 1)) ==
                                                                  digest(group[0], Alike(a - 1));
                                                       });
                if (group.size() > 1 && !told)
                    groups.push_back(std::move(group));
            }
            // The map leaves groups in the order of their digests; sorting puts them by their
            // first submission instead.
            std::sort(groups.begin(), groups.end());
            for (const std::vector<std::size_t>& group : groups)
            {
                identical.push_back({programs[p], alike, {}});
                for (const std::size_t s : group)
                    identical.back().submissions.push_back(submissions[s].name);
            }
        }
    }
    return identical;
}

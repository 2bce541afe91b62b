#include "report_model.hpp"

#include "compare.hpp"

#include <algorithm>
#include <map>
#include <utility>

namespace
{

// The failing cases of a program that do (or do not) count, grouped by their difference; a
// case with no digest is a difference of its own. A group whose first case changes the output
// first as an earlier group's does is named under that one.
FailingCases failing_cases(const ProgramResult& p, bool counted)
{
    FailingCases failing;
    std::map<std::string, std::size_t> group_of;
    for (const CaseResult& c : p.cases)
    {
        if (c.passed || c.counted != counted)
            continue;
        failing.cases++;
        const auto [at, added] = group_of.emplace(c.difference, failing.groups.size());
        if (added || c.difference.empty())
            failing.groups.push_back({&c, c.compared ? marked(c) : Marked{}, {}, {}});
        else
            failing.groups[at->second].same.push_back(&c);
    }
    std::vector<DifferenceGroup> led;
    std::map<std::string, std::size_t> led_by;
    for (DifferenceGroup& group : failing.groups)
    {
        const std::string change = first_change(*group.shown);
        const auto [at, added] = led_by.emplace(change, led.size());
        if (added || change.empty())
        {
            led.push_back(std::move(group));
            continue;
        }
        DifferenceGroup& leader = led[at->second];
        leader.alike.push_back(group.shown);
        leader.alike.insert(leader.alike.end(), group.same.begin(), group.same.end());
    }
    failing.groups = std::move(led);
    return failing;
}

ProgramModel program_model(const ProgramResult& p)
{
    ProgramModel m;
    m.result = &p;
    m.ran = cases_ran(p.verdict, p.code);
    m.passed = p.counted_passed();
    m.counted = p.counted();
    m.open = p.open();
    m.open_failed = p.open() - p.open_passed();
    m.shows_found = !p.found.empty() && (m.ran || p.name_differs);
    m.name_differs = !p.found.empty() && p.name_differs;
    m.cell = p.verdict == Verdict::differs
                 ? std::to_string(m.passed) + "/" + std::to_string(m.counted)
                 : info(p.verdict).cell;
    m.partial = p.verdict == Verdict::differs && m.passed > 0;
    m.not_graded = static_cast<std::size_t>(std::count_if(p.cases.begin(), p.cases.end(),
                                                          [](const CaseResult& c)
                                                          { return c.reason == Reason::checker; }));
    m.failing = failing_cases(p, true);
    m.open_failing = failing_cases(p, false);
    m.tests = tally({&p, 1});
    for (const CaseResult& c : p.cases)
        m.seconds += c.seconds;
    return m;
}

// The reasons of the failing cases that count, and the verdicts of the programs that ran no
// case: the five most frequent, those of cases first where they are as frequent, each kind in
// the order of its names.
std::vector<Common> most_common(const std::vector<SubmissionModel>& all)
{
    std::map<std::string, std::size_t> cases;
    std::map<std::string, std::size_t> verdicts;
    for (const SubmissionModel& s : all)
        for (const ProgramModel& p : s.programs)
        {
            if (!p.ran)
                verdicts[name_of(p.result->verdict)]++;
            for (const CaseResult& c : p.result->cases)
                if (!c.passed && c.counted)
                    cases[name_of(c.reason)]++;
        }
    std::vector<Common> common;
    for (const auto& [reason, n] : cases)
        common.push_back({reason, n, false});
    for (const auto& [verdict, n] : verdicts)
        common.push_back({verdict, n, true});
    std::stable_sort(common.begin(), common.end(),
                     [](const Common& a, const Common& b) { return a.count > b.count; });
    constexpr std::size_t kCommon = 5;
    if (common.size() > kCommon)
        common.resize(kCommon);
    return common;
}

// For each submission, where each of the check's programs stands among its own.
std::vector<std::vector<std::size_t>> grid_of(const std::vector<SubmissionModel>& all,
                                              const std::vector<std::string>& programs)
{
    std::vector<std::vector<std::size_t>> grid;
    for (const SubmissionModel& s : all)
    {
        std::vector<std::size_t> row;
        for (const std::string& program : programs)
        {
            const auto found =
                std::find_if(s.programs.begin(), s.programs.end(),
                             [&](const ProgramModel& p) { return p.result->program == program; });
            row.push_back(found == s.programs.end()
                              ? ReportModel::kNone
                              : static_cast<std::size_t>(found - s.programs.begin()));
        }
        grid.push_back(std::move(row));
    }
    return grid;
}

Totals totals_of(const ReportModel& model, std::size_t programs)
{
    Totals t;
    t.submissions = model.submissions.size();
    t.programs = programs;
    t.passing.assign(programs, 0);
    t.graded.assign(programs, 0);
    for (std::size_t s = 0; s < model.submissions.size(); s++)
    {
        const SubmissionModel& submission = model.submissions[s];
        for (std::size_t p = 0; p < programs; p++)
        {
            const ProgramModel* cell = model.cell(s, p);
            t.passing[p] += cell != nullptr && cell->result->verdict == Verdict::match ? 1 : 0;
            t.graded[p] += cell == nullptr || cell->result->verdict != Verdict::incomplete ? 1 : 0;
        }
        t.matching += submission.matching;
        t.nothing_handed_in = t.nothing_handed_in || submission.result->empty;
        t.passed += submission.scored && submission.score.passed ? 1 : 0;
        t.incomplete += submission.scored && submission.score.incomplete ? 1 : 0;
        t.tests += submission.tests;
        std::size_t ours = 0;
        for (const ProgramModel& p : submission.programs)
            ours += p.result->code == Unrun::checker ? p.result->out_of() : 0;
        for (const ProgramModel& p : submission.programs)
            ours += static_cast<std::size_t>(
                std::count_if(p.result->cases.begin(), p.result->cases.end(),
                              [](const CaseResult& c) { return c.reason == Reason::checker; }));
        t.not_graded += ours;
        if (ours > 0)
            t.not_graded_in.push_back(submission.result);
        for (const ProgramModel& p : submission.programs)
            t.seconds += p.seconds;
    }
    t.most_common = most_common(model.submissions);
    return t;
}

} // namespace

Outcome outcome_of(const CaseResult& c)
{
    return c.passed                               ? Outcome::passed
           : c.reason == Reason::checker          ? Outcome::error
           : !c.counted                           ? Outcome::skipped
           : info(c.reason).junit == JUnit::error ? Outcome::error
                                                  : Outcome::failure;
}

Tally tally(std::span<const ProgramResult> programs)
{
    Tally t;
    for (const ProgramResult& p : programs)
    {
        if (p.cases.empty())
        {
            t.tests++;
            (p.code == Unrun::checker ? t.errors : t.failures)++;
        }
        for (const CaseResult& c : p.cases)
        {
            t.tests++;
            switch (outcome_of(c))
            {
            case Outcome::passed:
                t.passed++;
                break;
            case Outcome::failure:
                t.failures++;
                break;
            case Outcome::error:
                t.errors++;
                break;
            case Outcome::skipped:
                t.skipped++;
                break;
            }
        }
    }
    return t;
}

Marked marked(const CaseResult& c)
{
    const std::string& e = c.expected;
    const std::string& a = c.actual;
    const std::size_t from = std::min({c.differs_at, e.size(), a.size()});
    const bool whole = e.size() == c.expected_size && a.size() == c.actual_size;
    if (!whole)
        return {from, e.size(), a.size()};
    const std::size_t end = common_end(e, a, from);
    return {from, e.size() - end, a.size() - end};
}

std::string first_change(const CaseResult& c)
{
    const std::string& e = c.expected;
    const std::string& a = c.actual;
    const std::size_t at = c.differs_at;
    if (!c.compared || c.reason != Reason::output || at > e.size() || at > a.size())
        return "";
    // Alike again: the next few bytes of each the same, or the rest of a line, or both at their
    // whole end.
    constexpr std::size_t kAgain = 4;
    constexpr std::size_t kSmall = 40;
    const bool whole = e.size() == c.expected_size && a.size() == c.actual_size;
    const auto again = [&](std::size_t gone, std::size_t came)
    {
        const std::size_t from_e = at + gone;
        const std::size_t from_a = at + came;
        std::size_t n = 0;
        while (n < kAgain && from_e + n < e.size() && from_a + n < a.size() &&
               e[from_e + n] == a[from_a + n])
            if (e[from_e + n++] == '\n')
                return true;
        return n == kAgain || (whole && from_e + n == e.size() && from_a + n == a.size());
    };
    for (std::size_t both = 1; both <= 2 * kSmall; both++)
        for (std::size_t gone = both > kSmall ? both - kSmall : 0; gone <= std::min(both, kSmall);
             gone++)
        {
            const std::size_t came = both - gone;
            if (at + gone <= e.size() && at + came <= a.size() && again(gone, came))
                return std::to_string(c.differs_line) + ":" + std::to_string(c.differs_column) +
                       ":" + std::to_string(gone) + ":" + e.substr(at, gone) + a.substr(at, came);
        }
    return "";
}

SubmissionModel submission_model(const SubmissionResult& s)
{
    SubmissionModel m;
    m.result = &s;
    for (const ProgramResult& p : s.programs)
    {
        m.programs.push_back(program_model(p));
        if (s.empty)
            m.programs.back().cell = kNothingCell;
    }
    m.matching = s.matching();
    m.tests = tally(s.programs);
    for (const NotGraded& n : s.not_graded)
        if (n.code == Unlisted::not_selected)
            m.not_selected++;
        else if (n.code == Unlisted::ignored)
            m.ignored++;
        else
            m.not_graded.push_back(&n);
    return m;
}

SubmissionModel submission_model(const SubmissionResult& s, const CheckResult& result)
{
    SubmissionModel m = submission_model(s);
    m.scored = result.graded;
    if (m.scored)
    {
        m.grading = &result.grading;
        m.score = submission_score(s, result.grading);
    }
    return m;
}

ReportModel report_model(const CheckResult& result)
{
    ReportModel model;
    for (const SubmissionResult& s : result.submissions)
        model.submissions.push_back(submission_model(s, result));
    model.grid = grid_of(model.submissions, result.programs);
    model.totals = totals_of(model, result.programs.size());
    return model;
}

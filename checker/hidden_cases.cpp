#include "hidden_cases.hpp"

#include "wording.hpp"

#include <algorithm>

FailingCases as_handed_back(const FailingCases& failing)
{
    FailingCases back;
    back.cases = failing.cases;
    std::vector<const CaseResult*> hidden;
    for (const DifferenceGroup& group : failing.groups)
    {
        std::vector<const CaseResult*> all = {group.shown};
        all.insert(all.end(), group.same.begin(), group.same.end());
        all.insert(all.end(), group.alike.begin(), group.alike.end());
        for (const CaseResult* c : all)
            if (c->hidden)
                hidden.push_back(c);
        const auto visible =
            std::find_if(all.begin(), all.end(), [](const CaseResult* c) { return !c->hidden; });
        if (visible == all.end())
            continue;
        DifferenceGroup led{*visible, (*visible)->compared ? marked(**visible) : Marked{}, {}, {}};
        for (const CaseResult* c : all)
            if (c != *visible && !c->hidden)
                (c->difference == (*visible)->difference ? led.same : led.alike).push_back(c);
        back.groups.push_back(std::move(led));
    }
    for (const CaseResult* c : hidden)
        back.groups.push_back({c, {}, {}, {}});
    return back;
}

std::string hidden_outcome(const CaseResult& c)
{
    if (c.passed)
        return "passed";
    return c.reason == Reason::checker ? checker_failed_for_student() : "failed";
}

#include "hidden_cases.hpp"

#include <algorithm>

FailingCases as_handed_back(const FailingCases& failing)
{
    FailingCases back;
    back.cases = failing.cases;
    for (const DifferenceGroup& group : failing.groups)
    {
        std::vector<const CaseResult*> all = {group.shown};
        all.insert(all.end(), group.same.begin(), group.same.end());
        all.insert(all.end(), group.alike.begin(), group.alike.end());
        const auto visible =
            std::find_if(all.begin(), all.end(), [](const CaseResult* c) { return !c->hidden; });
        if (visible == all.end())
        {
            for (const CaseResult* c : all)
                back.groups.push_back({c, {}, {}, {}});
            continue;
        }
        DifferenceGroup led{*visible, (*visible)->compared ? marked(**visible) : Marked{}, {}, {}};
        for (const CaseResult* c : all)
            if (c != *visible)
                (c->difference == (*visible)->difference ? led.same : led.alike).push_back(c);
        back.groups.push_back(std::move(led));
    }
    return back;
}

#include "results.hpp"

#include <algorithm>

const char* name_of(Verdict verdict)
{
    switch (verdict)
    {
    case Verdict::match:
        return "match";
    case Verdict::differs:
        return "differs";
    case Verdict::missing:
        return "missing";
    case Verdict::not_executable:
        return "not-executable";
    case Verdict::compile_error:
        return "compile-error";
    case Verdict::outside_link:
        return "outside-link";
    case Verdict::unreadable:
        return "unreadable";
    case Verdict::too_large:
        return "too-large";
    }
    return "?";
}

const char* name_of(Reason reason)
{
    switch (reason)
    {
    case Reason::none:
        return "";
    case Reason::output:
        return "output";
    case Reason::exit_status:
        return "exit-status";
    case Reason::stderr_output:
        return "stderr";
    case Reason::signal:
        return "signal";
    case Reason::timeout:
        return "timeout";
    case Reason::output_limit:
        return "output-limit";
    case Reason::memory:
        return "memory";
    case Reason::prompt:
        return "prompt";
    }
    return "?";
}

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

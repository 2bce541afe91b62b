#include "judge.hpp"

#include "compare.hpp"
#include "wording.hpp"

#include <algorithm>

void describe_difference(CaseResult& result, const std::string& expected, const std::string& kept,
                         std::size_t size)
{
    const Difference d = first_difference(expected, kept);
    result.compared = true;
    result.expected = expected.substr(0, kShown);
    result.actual = kept.substr(0, kShown);
    result.expected_size = expected.size();
    result.actual_size = size;
    result.differs_at = d.at;
    result.differs_line = d.line;
    result.differs_column = d.column;
    // The bytes that differ, between what the two share at the start and at the end: a blank
    // missing from a prompt is the same few bytes in every case, whatever the numbers around it.
    // Where they are many, or the output was cut, the case is a difference of its own.
    result.difference = sha256(std::string(name_of(result.reason)) + '\x02' + result.name);
    if (kept.size() == size)
    {
        const std::size_t end = common_end(expected, kept, d.at);
        const std::string gone = expected.substr(d.at, expected.size() - end - d.at);
        const std::string came = kept.substr(d.at, kept.size() - end - d.at);
        constexpr std::size_t kSmall = 40;
        if (gone.size() <= kSmall && came.size() <= kSmall)
            result.difference =
                sha256(std::string(name_of(result.reason)) + '\x01' + gone + '\x01' + came);
    }
    const std::vector<std::string> lines = comparison_lines(result, expected, kept);
    result.detail.insert(result.detail.end(), lines.begin(), lines.end());
}

void fail(CaseResult& result, Reason reason, const std::string& summary)
{
    result.passed = false;
    result.reason = reason;
    result.summary = summary;
    // Until the bytes are compared, a failure is the same as another of the same words.
    result.difference = sha256(std::string(name_of(reason)) + '\x01' + summary);
}

bool fail_by_ending(CaseResult& result, Limit stopped_by, const ExitStatus& status,
                    const Limits& limits)
{
    if (stopped_by == Limit::wall_time)
        fail(result, Reason::timeout, still_running(limits.wall));
    else if (stopped_by == Limit::cpu_time)
        fail(result, Reason::timeout, over_cpu_time(limits.cpu_seconds()));
    else if (stopped_by == Limit::output)
        fail(result, Reason::output_limit, over_output(limits.output));
    else if (stopped_by == Limit::memory)
        fail(result, Reason::memory, out_of_memory(limits.memory));
    else if (status.signal != 0)
    {
        fail(result, Reason::signal, ended_by(status.signal));
        result.signal = status.signal;
    }
    else
        return false;
    return true;
}

CaseResult case_result(const std::string& name, const std::string& note, const std::string& input,
                       bool counted)
{
    CaseResult result;
    result.name = name;
    result.note = note;
    result.input = input;
    result.passed = true;
    result.counted = counted;
    return result;
}

std::vector<bool> counted_cases(const std::vector<const Case*>& cases, bool strict)
{
    const bool all_open =
        std::all_of(cases.begin(), cases.end(), [](const Case* c) { return c->open; });
    std::vector<bool> counted;
    for (const Case* c : cases)
        counted.push_back(!c->open || strict || all_open);
    return counted;
}

CaseResult judge(const Case& c, const RunResult& run, const Limits& limits, bool counted,
                 bool error_output_fails)
{
    const std::string& expected = *c.output;
    CaseResult result = case_result(c.name, c.note, c.input, counted);
    result.hidden = c.hidden;
    result.points = c.points.value_or(1);
    result.detail.push_back(input_line(result));
    const bool same = output_matches(expected, run.out, run.out_size);
    if (!run.failure.empty())
        fail(result, Reason::checker, checker_failed(run.failure));
    else if (!fail_by_ending(result, run.stopped_by, run.status, limits))
    {
        if (!same)
            fail(result, Reason::output, output_differs());
        else if (run.status.code != 0)
            fail(result, Reason::exit_status, exit_status_though_it_matches(run.status.code));
        else if (run.err_size != 0 && error_output_fails)
            fail(result, Reason::stderr_output, error_output_though_it_matches());
    }
    if (result.passed)
    {
        result.error_output = run.err.substr(0, kShown);
        result.error_size = run.err_size;
        return result;
    }
    // A run the checker could not carry out showed nothing of the program's to compare.
    if (result.reason == Reason::checker)
        return result;
    if (run.status.code > 0)
        result.exit_code = run.status.code;
    if (!same && result.reason != Reason::timeout && result.reason != Reason::memory)
    {
        // A run that differs only in its output is told apart by the bytes; one that also
        // ended badly by how it ended.
        const std::string by_summary = result.difference;
        describe_difference(result, expected, run.out, run.out_size);
        if (result.reason != Reason::output)
            result.difference = by_summary;
    }
    else if (!same)
        result.detail.push_back(so_far_line(run.out, run.out_size));
    if (run.err_size != 0)
    {
        result.error_output = run.err.substr(0, kShown);
        result.error_size = run.err_size;
        result.detail.push_back(error_line(result));
    }
    if (result.exit_code != 0 && result.reason != Reason::exit_status)
        result.detail.push_back(exit_line(result));
    return result;
}

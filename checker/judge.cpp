#include "judge.hpp"

#include "compare.hpp"
#include "units.hpp"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace
{

std::string size_text(std::size_t bytes)
{
    return bytes == 1 ? "1 byte" : std::to_string(bytes) + " bytes";
}

} // namespace

std::string seconds(std::chrono::milliseconds bound)
{
    std::ostringstream text;
    text << static_cast<double>(bound.count()) / 1000 << " s";
    return text.str();
}

std::string shown_output(const std::string& kept, std::size_t size)
{
    if (size == 0)
        return "(empty)";
    std::string text = escaped(kept, kShown);
    if (size > kShown)
        text += " (" + size_text(size) + " in all)";
    return text;
}

std::string signal_name(int signal)
{
    const char* abbreviation = sigabbrev_np(signal);
    const char* description = sigdescr_np(signal);
    std::string name = abbreviation != nullptr ? std::string("SIG") + abbreviation
                                               : "signal " + std::to_string(signal);
    return description != nullptr ? name + " (" + description + ")" : name;
}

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
    // The bytes that differ, between what the two share at the start and at the end: a blank
    // missing from a prompt is the same few bytes in every case, whatever the numbers around it.
    // Where they are many, or the output was cut, the case is a difference of its own.
    result.difference = sha256(std::string(name_of(result.reason)) + '\x02' + result.name);
    if (kept.size() == size)
    {
        const std::size_t shorter = std::min(expected.size(), kept.size()) - d.at;
        std::size_t end = 0;
        while (end < shorter && expected[expected.size() - 1 - end] == kept[kept.size() - 1 - end])
            end++;
        const std::string gone = expected.substr(d.at, expected.size() - end - d.at);
        const std::string came = kept.substr(d.at, kept.size() - end - d.at);
        constexpr std::size_t kSmall = 40;
        if (gone.size() <= kSmall && came.size() <= kSmall)
            result.difference =
                sha256(std::string(name_of(result.reason)) + '\x01' + gone + '\x01' + came);
    }
    result.detail.push_back("expected: " + shown_output(expected, expected.size()));
    result.detail.push_back("actual:   " + shown_output(kept, size));
    result.detail.push_back("first difference: line " + std::to_string(d.line) + ", column " +
                            std::to_string(d.column));
    // Past the first few bytes the difference is shown where it lies, too.
    if (d.at > 40)
    {
        result.detail.push_back("  expected there: " + around(expected, d.at));
        result.detail.push_back("  actual there:   " + around(kept, d.at));
    }
    if (kept.size() == size)
    {
        const std::string note = final_newline_note(expected, kept);
        if (!note.empty())
            result.detail.push_back(note);
    }
}

void fail(CaseResult& result, Reason reason, const std::string& summary)
{
    result.passed = false;
    result.reason = reason;
    result.summary = summary;
    // Until the bytes are compared, a failure is the same as another of the same words.
    result.difference = sha256(std::string(name_of(reason)) + '\x01' + summary);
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

CaseResult judge(const Case& c, const RunResult& run, const Limits& limits, bool counted)
{
    const std::string& expected = *c.output;
    CaseResult result = case_result(c.name, c.note, c.input, counted);
    result.detail.push_back("input:    " + shown_output(c.input, c.input.size()));
    const bool same = output_matches(expected, run.out, run.out_size);
    if (!run.failure.empty())
        fail(result, Reason::exit_status, "could not be run: " + run.failure);
    else if (run.stopped_by == Limit::wall_time)
        fail(result, Reason::timeout, "still running after " + seconds(limits.wall) + ", stopped");
    else if (run.stopped_by == Limit::cpu_time)
        fail(result, Reason::timeout,
             "used more than " + std::to_string(limits.cpu_seconds()) + " s of CPU time, stopped");
    else if (run.stopped_by == Limit::output)
        fail(result, Reason::output_limit,
             "more than " + size_in_units(limits.output) + " of output, stopped");
    else if (run.stopped_by == Limit::memory)
        fail(result, Reason::memory,
             "ran out of memory (the limit is " + size_in_units(limits.memory) + ")");
    else if (run.status.signal != 0)
        fail(result, Reason::signal, "ended by " + signal_name(run.status.signal));
    else if (!same)
        fail(result, Reason::output, "output differs");
    else if (run.status.code != 0)
        fail(result, Reason::exit_status,
             "exit status " + std::to_string(run.status.code) + ", though the output matches");
    else if (run.err_size != 0)
        fail(result, Reason::stderr_output, "wrote to standard error, though the output matches");
    if (result.passed)
        return result;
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
        result.detail.push_back("output so far: " + shown_output(run.out, run.out_size));
    if (run.err_size != 0)
        result.detail.push_back("standard error: " + shown_output(run.err, run.err_size));
    if (run.status.code > 0 && result.reason != Reason::exit_status)
        result.detail.push_back("exit status " + std::to_string(run.status.code));
    return result;
}

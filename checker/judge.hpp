// Judging what a run did: whether it printed the case's output and ended as it must, and the
// report's lines about what differs.
#pragma once

#include "cases.hpp"
#include "results.hpp"
#include "run_program.hpp"

#include <chrono>
#include <string>
#include <vector>

// A case's result before it is judged: its name, note and input, and passed.
CaseResult case_result(const std::string& name, const std::string& note, const std::string& input,
                       bool counted);

// Which of a program's cases count towards its verdict: those the exercise fixes; those beyond
// it (open) too in a strict grading, or where the program has no other case.
std::vector<bool> counted_cases(const std::vector<const Case*>& cases, bool strict);

// Judges one piped run against the output it must print, with the bounds it ran under. Where
// writing to standard error does not fail a case, what was written is kept all the same.
CaseResult judge(const Case& c, const RunResult& run, const Limits& limits, bool counted,
                 bool error_output_fails = true);

// Marks the result failed, for the reason and with its one-line summary.
void fail(CaseResult& result, Reason reason, const std::string& summary);

// Fails the result by how its run ended, where that ending is a failure of its own whatever the
// program printed: a bound that stopped it (`stopped_by`, as limit_that_ended decides), or a
// signal, which it names. False, and the result untouched, where the program ended of itself.
bool fail_by_ending(CaseResult& result, Limit stopped_by, const ExitStatus& status,
                    const Limits& limits);

// Sets the fields of an output that is not what it should be, and the report's lines about it:
// `kept` is what was kept of an output of `size` bytes.
void describe_difference(CaseResult& result, const std::string& expected, const std::string& kept,
                         std::size_t size);

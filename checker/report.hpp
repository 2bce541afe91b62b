// The results of a check: the report a teacher reads, and the files a course system reads.
#pragma once

#include "csv.hpp"
#include "escape.hpp"
#include "results.hpp"
#include "results_json.hpp"
#include "sandbox.hpp"

#include <span>
#include <string>
#include <vector>

// How the text report is written: each program's first failing case alone, and in colour.
struct ReportStyle
{
    bool first = false;
    bool colour = false;
};

// The text report: each failing case with what was typed, why it failed and where the first
// byte differs, a difference that recurs shown once; one line for each program; the files not
// graded; and for a class, a summary of submissions by programs. It starts with the lines
// that say which bounds were weaker, and with the folder checked.
std::string text_report(const CheckResult& result, const ReportStyle& style = {});

// One submission's part of the report, as it is handed back to the student.
std::string submission_report(const CheckResult& result, std::size_t index,
                              const ReportStyle& style = {});

// A submission's feedback file: the lines on weaker bounds, as the report starts with them (they
// are about the machine, not the cases), the folder checked and the submission, then its part of
// the report.
std::string feedback_report(const CheckResult& result, std::size_t index,
                            const ReportStyle& style = {});

// How a case counts in the JUnit file and in the report's totals: an error is a run that
// crashed or was stopped, a skipped case one beyond the exercise that differs.
enum class Outcome
{
    passed,
    failure,
    error,
    skipped
};
Outcome outcome_of(const CaseResult& c);

// The tests of the programs, as the JUnit file counts them: a program that ran no case is one
// failing test.
struct Tally
{
    std::size_t tests = 0;
    std::size_t passed = 0;
    std::size_t failures = 0;
    std::size_t errors = 0;
    std::size_t skipped = 0;

    Tally& operator+=(const Tally& other)
    {
        tests += other.tests;
        passed += other.passed;
        failures += other.failures;
        errors += other.errors;
        skipped += other.skipped;
        return *this;
    }
};
Tally tally(std::span<const ProgramResult> programs);

// A program's cell in the class summary: "ok", "9/12", "-", "no-x", "build", "link",
// "unread" or "big".
std::string program_cell(const ProgramResult& p);

// Tests as the JUnit file counts them, in words: "14 tests: 12 pass, ...".
std::string tests_words(const Tally& tests);

// "1 of 3 differs", "2 of 3 differ".
std::string differ(std::size_t failed, std::size_t of);

std::string junit_results(const CheckResult& result);

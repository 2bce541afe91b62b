// What the reports show of a check, computed once: for each submission and program the facts of
// its line, its failing cases grouped by their difference and where each shown output differs,
// and the totals of the submission and of the class. The text report, the page and the JUnit
// file render it; none of them counts again.
#pragma once

#include "results.hpp"
#include "scores.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <vector>

// How a case counts in the JUnit file and in the report's totals: an error is a run that
// crashed or was stopped, or one the checker could not carry out (counted or not), a skipped
// case one beyond the exercise that differs.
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

// Where two compared outputs differ, in each: from the first byte that differs to the end of
// what is left once the bytes they share at their end are taken away, as the case's difference
// is made. Where either output was cut, its end is not known, and the rest of both differs.
struct Marked
{
    std::size_t from = 0;
    std::size_t expected_to = 0;
    std::size_t actual_to = 0;
};
Marked marked(const CaseResult& c);

// Where a case's output first differs, and how, as a key: its line and column, and the fewest
// bytes expected there and come instead after which the two outputs run alike again (or both
// end). Empty where the output was not compared, or the two do not run alike again soon.
std::string first_change(const CaseResult& c);

// A difference shown once: the first case that shows it, in full, and the others that show it
// again, by name and input. Two failing cases are one difference where their digests are the
// same. The cases whose output first differs as the shown one's does, in the same place and
// the same way, but differs elsewhere too, are named under it (`alike`).
struct DifferenceGroup
{
    const CaseResult* shown = nullptr;
    Marked marked; // of the shown case, where its outputs were compared
    std::vector<const CaseResult*> same;
    std::vector<const CaseResult*> alike;
};

// The failing cases of a program that count, or of those that do not: each difference once, in
// the order its first case ran, and how many cases failed in all.
struct FailingCases
{
    std::vector<DifferenceGroup> groups;
    std::size_t cases = 0;
};

// One program of one submission: the facts of its line and of its cell in the class summary,
// its failing cases, and its tests.
struct ProgramModel
{
    const ProgramResult* result = nullptr; // its name, verdict, why, file and compiler lines
    bool ran = false;                      // its cases ran
    std::size_t passed = 0;                // of the cases that count
    std::size_t counted = 0;
    std::size_t open = 0; // the cases beyond the exercise, and how many of them differ
    std::size_t open_failed = 0;
    bool shows_found = false;   // the line says what was graded, or was found but not graded
    bool name_differs = false;  // the line says that the file is not named as the program is
    std::string cell;           // "ok", "9/12", "-", ...
    bool partial = false;       // it differs, but some cases that count match
    std::size_t not_graded = 0; // the cases the checker failed on
    FailingCases failing;       // those that count
    FailingCases open_failing;  // those beyond the exercise
    Tally tests;
    double seconds = 0; // the cases' runs, in all
};

// The cell of each program of a submission that handed in nothing at all, which is more than
// each program missing.
inline constexpr const char* kNothingCell = "none";

struct SubmissionModel
{
    const SubmissionResult* result = nullptr; // its name, whether it is empty, its files not graded
    std::vector<ProgramModel> programs;
    std::size_t matching = 0;
    Tally tests;
    // Its files not graded, each told on its own, but for those of programs left out of a
    // selection and those the check was told to ignore, which are only counted.
    std::vector<const NotGraded*> not_graded;
    std::size_t not_selected = 0;
    std::size_t ignored = 0;
    bool scored = false; // by an assignment, whose rules and points these are
    const Grading* grading = nullptr;
    SubmissionScore score;
};

// One of the most common reasons a class fails: a reason of failing cases that count, or the
// verdict of programs that ran no case, and how many.
struct Common
{
    std::string name;
    std::size_t count = 0;
    bool programs = false; // of programs, not of cases
};

// The totals of every submission together: the summary's last row and lines.
struct Totals
{
    std::size_t submissions = 0;
    std::size_t programs = 0; // graded, in each submission
    // For each program graded, in the check's order: how many submissions it matches in.
    std::vector<std::size_t> passing;
    // For each program graded: of how many submissions, those the checker failed on it left out.
    std::vector<std::size_t> graded;
    std::size_t matching = 0;        // programs that match, of submissions × programs
    std::vector<Common> most_common; // five at most, the most frequent first
    bool nothing_handed_in = false;  // some submission is empty, its cells kNothingCell
    std::size_t passed = 0;          // submissions that reach the pass mark, by an assignment
    std::size_t incomplete = 0;      // by an assignment, those the checker failed on: no grade
    // The cases the checker could not carry out, twice, and the submissions they are of, which
    // are to be graded again.
    std::size_t not_graded = 0;
    std::vector<const SubmissionResult*> not_graded_in;
    Tally tests;
    double seconds = 0;
};

// The model of a whole check. It points into the result it was made from, which outlives it.
struct ReportModel
{
    std::vector<SubmissionModel> submissions;
    // For each submission, in the order of the check's programs, the index of its program of
    // that name among its own (kNone where it has none): the rows of the class summary's grid.
    std::vector<std::vector<std::size_t>> grid;
    Totals totals;

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // The cell of submission `s` under the check's program `p`; nullptr where it has none.
    const ProgramModel* cell(std::size_t s, std::size_t p) const
    {
        const std::size_t at = grid[s][p];
        return at == kNone ? nullptr : &submissions[s].programs[at];
    }
};

SubmissionModel submission_model(const SubmissionResult& s);
SubmissionModel submission_model(SubmissionResult&&) = delete;
// Of a check graded by an assignment, with the submission's points.
SubmissionModel submission_model(const SubmissionResult& s, const CheckResult& result);
SubmissionModel submission_model(SubmissionResult&&, const CheckResult&) = delete;
ReportModel report_model(const CheckResult& result);
ReportModel report_model(CheckResult&&) = delete;

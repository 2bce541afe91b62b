// The codes of what a check finds, each declared once, in a table of its own, with everything
// the reports make of it: a verdict's name, cell, legend and colour and whether its cases ran; a
// reason's name and whether it ends a case in an error. A new code is an enumerator and its
// row, in the enum's order: the checks below each table name the one that lacks a row.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>

// How one program of one submission fared: the first two after its cases ran, the others with
// no case run.
enum class Verdict
{
    match,
    differs,
    missing,
    not_executable,
    compile_error,
    outside_link, // a link that leads out of the submission
    unreadable,   // the submission's folder, or the file
    too_large,
    count // no verdict: how many there are
};

// Why one case failed.
enum class Reason
{
    none,
    output,
    exit_status,
    stderr_output,
    signal,
    timeout,
    output_limit,
    memory,
    prompt,
    count // no reason: how many there are
};

// The colour a verdict is painted in, in a report that is in colour.
enum class Colour
{
    green,
    yellow,
    red
};

// Whether a program's cases ran, by its verdict.
enum class Ran
{
    no,
    yes
};

// What a failing case that counts is in the JUnit file: a wrong answer, or a run that crashed
// or was stopped.
enum class JUnit
{
    failure,
    error
};

struct VerdictInfo
{
    Verdict code;
    const char* name;   // in the reports, the JSON, the CSV and the page's classes
    const char* cell;   // in the class summary; "n/m" stands for the counts of the cases
    const char* legend; // what the cell stands for
    Colour colour;
    Ran ran;
};

inline constexpr VerdictInfo kVerdicts[] = {
    {Verdict::match, "match", "ok", "every case matches", Colour::green, Ran::yes},
    {Verdict::differs, "differs", "n/m", "n of m cases match", Colour::yellow, Ran::yes},
    {Verdict::missing, "missing", "-", "missing", Colour::red, Ran::no},
    {Verdict::not_executable, "not-executable", "no-x", "not executable", Colour::red, Ran::no},
    {Verdict::compile_error, "compile-error", "build", "compile error", Colour::red, Ran::no},
    {Verdict::outside_link, "outside-link", "link", "a link out of the folder", Colour::red,
     Ran::no},
    {Verdict::unreadable, "unreadable", "unread", "cannot be read", Colour::red, Ran::no},
    {Verdict::too_large, "too-large", "big", "too large", Colour::red, Ran::no},
};

struct ReasonInfo
{
    Reason code;
    const char* name; // in the reports, the JSON and the JUnit file's types
    JUnit junit;
};

inline constexpr ReasonInfo kReasons[] = {
    {Reason::none, "", JUnit::failure},
    {Reason::output, "output", JUnit::failure},
    {Reason::exit_status, "exit-status", JUnit::failure},
    {Reason::stderr_output, "stderr", JUnit::failure},
    {Reason::signal, "signal", JUnit::error},
    {Reason::timeout, "timeout", JUnit::error},
    {Reason::output_limit, "output-limit", JUnit::error},
    {Reason::memory, "memory", JUnit::error},
    {Reason::prompt, "prompt", JUnit::failure},
};

// Whether a table has one row for each code, the row of code i at i.
template <typename Row, std::size_t N, typename Code>
constexpr bool one_row_each(const Row (&rows)[N], Code count)
{
    if (N != static_cast<std::size_t>(count))
        return false;
    for (std::size_t i = 0; i < N; i++)
        if (static_cast<std::size_t>(rows[i].code) != i)
            return false;
    return true;
}

static_assert(one_row_each(kVerdicts, Verdict::count), "kVerdicts: a row for each verdict");
static_assert(one_row_each(kReasons, Reason::count), "kReasons: a row for each reason");

constexpr const VerdictInfo& info(Verdict verdict)
{
    return kVerdicts[static_cast<std::size_t>(verdict)];
}

constexpr const ReasonInfo& info(Reason reason)
{
    return kReasons[static_cast<std::size_t>(reason)];
}

// The names the reports and the JSON give them: "not-executable", "exit-status", ...
constexpr const char* name_of(Verdict verdict)
{
    return info(verdict).name;
}

constexpr const char* name_of(Reason reason)
{
    return info(reason).name;
}

// Whether a program of this verdict ran its cases.
constexpr bool cases_ran(Verdict verdict)
{
    return info(verdict).ran == Ran::yes;
}

// The code of a name, as name_of() gives it; throws std::invalid_argument where there is none.
Verdict verdict_named(const std::string& name);
Reason reason_named(const std::string& name);

// The results of a check: the report a teacher reads, and the files a course system reads.
#pragma once

#include "csv.hpp"
#include "escape.hpp"
#include "junit.hpp"
#include "report_model.hpp"
#include "results.hpp"
#include "results_json.hpp"

#include <cstddef>
#include <string>
#include <vector>

// How the text report is written: each program's first failing case alone, and in colour; and
// whether it is for the student who handed the submission in, who reads of a hidden case its
// name and how it ended, and nothing that is the teacher's (the folders, the options).
struct ReportStyle
{
    bool first = false;
    bool colour = false;
    bool student = false;
};

// The text report: each failing case with what was typed, why it failed and where the first
// byte differs, a difference that recurs shown once, a hidden case marked so; one line for each
// program; the files not graded; and for a class, a summary of submissions by programs. It
// starts with the lines that say which bounds were weaker, and with the folder checked.
std::string text_report(const CheckResult& result, const ReportStyle& style = {});

// One submission's part of the report, as the style says: for the teacher, under the line that
// names it in a class; for its student, without it.
std::string submission_report(const CheckResult& result, std::size_t index,
                              const ReportStyle& style = {});

// A submission's feedback file, for its student: a line that names the submission, then its
// part of the report as the student reads it. What is the teacher's stays out: the folder
// checked, the lines on weaker bounds, the options, a hidden case's input and outputs.
std::string feedback_report(const CheckResult& result, std::size_t index,
                            const ReportStyle& style = {});

// Tests as the JUnit file counts them, in words: "14 tests: 12 pass, ...".
std::string tests_words(const Tally& tests);

// "1 of 3 differs", "2 of 3 differ".
std::string differ(std::size_t failed, std::size_t of);

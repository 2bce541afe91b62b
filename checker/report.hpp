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

// Tests as the JUnit file counts them, in words: "14 tests: 12 pass, ...".
std::string tests_words(const Tally& tests);

// "1 of 3 differs", "2 of 3 differ".
std::string differ(std::size_t failed, std::size_t of);

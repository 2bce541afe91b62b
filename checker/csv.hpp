// The results of a check as CSV, for a spreadsheet or a course system's grade book: one row
// for each submission, three columns for each program.
#pragma once

#include "results.hpp"

#include <string>

std::string csv_results(const CheckResult& result);

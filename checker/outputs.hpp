// Where a check's results go: the text report on standard output, and the files asked for
// beside it (JSON, JUnit, CSV, the page, each submission's feedback).
#pragma once

#include "results.hpp"

#include <string>

// The files asked for (none where empty), and how the report is written.
struct Outputs
{
    std::string json;
    std::string junit;
    std::string csv;
    std::string html;
    std::string autograder;      // the points of each case, in the shape hosted graders read
    std::string feedback;        // a folder
    bool first = false;          // each program's first failing case alone
    std::string colour = "auto"; // auto, always or never

    // Makes the files and the folder before anything is graded, so that a wrong path costs no
    // time; throws UsageError for one that cannot be made.
    void prepare() const;
};

// Writes the report and every file asked for.
void write_outputs(const CheckResult& result, const Outputs& outputs);

// The exit status of a check that the checker itself failed in: some case is not graded, and
// the results are no grade (2 is a set-up that failed before anything was graded).
inline constexpr int kNotGraded = 3;

// 0 when every program of every submission matches (by an assignment: when every submission
// reaches the pass mark), or a part of a class holds no submission; kNotGraded where the checker
// failed on a case of any; 1 otherwise.
int exit_status(const CheckResult& result);

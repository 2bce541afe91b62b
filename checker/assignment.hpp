// An assignment file: the programs of one assignment and what each is worth, the cases kept
// from the students, how standard error and the cases beyond the exercise are taken, the pass
// mark and the late rule. Read and checked whole before anything is graded.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The version of the files this checker reads.
inline constexpr int kAssignmentVersion = 1;

struct AssignedProgram
{
    std::string name;
    std::optional<double> points; // none: the points of its cases together
    bool all_or_nothing = false;
    std::map<std::string, double> case_points; // by case name, in place of the case file's
    std::vector<std::string> hidden;           // the names of its cases kept from the students
};

struct Assignment
{
    std::string path; // as given
    std::string title;
    std::vector<AssignedProgram> programs; // in the order of their names
    // Further case folders, and folders whose every case is hidden; paths as the file writes
    // them, read from the file's own folder.
    std::vector<std::string> cases;
    std::vector<std::string> hidden_cases;
    bool error_output_fails = true;
    std::optional<bool> open_run; // none: as the command line says
    std::optional<double> pass_points;
    std::optional<double> pass_share;
    bool late = false;
    std::string deadline;
    std::int64_t deadline_at = 0;
    double per_day = 0;
    double cap = 1;
    std::string dates; // the file of dates, from the file's own folder
    // The patterns of the files ignored in every submission, as --ignore takes them.
    std::vector<std::string> ignore;
};

// Reads and checks the file; throws std::runtime_error, one line naming the file, the key and
// what was expected there.
Assignment read_assignment(const std::string& path);

// A time written as 2027-01-15T23:59:00+01:00 (seconds optional, Z for UTC): seconds since
// 1970-01-01 UTC; none where it is not written so.
std::optional<std::int64_t> time_of(const std::string& written);

// A folder of the assignment's, as a path from where the checker runs.
std::string beside(const Assignment& assignment, const std::string& path);

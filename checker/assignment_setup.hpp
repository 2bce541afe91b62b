// An assignment applied to a check: its programs selected, its cases hidden and given their
// points, the cases beyond the exercise skipped where it says, and the rules by which the
// results become points. And the dates of the hand-ins, put on the submissions graded.
#pragma once

#include "assignment.hpp"
#include "cases.hpp"
#include "collection.hpp"
#include "results.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The programs the assignment names, in the collection's order. Throws UsageError for a name
// that is not a program of the collection.
std::vector<std::string> assigned_programs(const Assignment& assignment,
                                           const std::vector<ProgramInfo>& collection);

// The folders of the assignment's key ("cases" or "hidden_cases"), from its own folder. Throws
// UsageError, naming the key, for one that is not there.
std::vector<std::string> assigned_folders(const Assignment& assignment, const std::string& key);

// Throws UsageError for a file of the assignment's folders (`folders`) whose program the
// assignment does not grade: its cases would be left out in silence.
void all_assigned(const std::vector<CaseFile>& files, const std::vector<std::string>& folders,
                  const Assignment& assignment);

// Marks the cases the assignment hides and gives those it names their points. Throws
// UsageError for a case it names that the program does not have.
void apply_to_cases(const Assignment& assignment, std::vector<CaseFile>& files);

// The cases beyond the exercise are left out.
void skip_open_cases(std::vector<CaseFile>& files);

// The rules of the check, for the programs graded with their cases (`files`, already applied),
// every case counted or not. Throws UsageError for a pass mark above the maximum.
Grading grading_of(const Assignment& assignment, const std::vector<ProgramInfo>& programs,
                   const std::vector<CaseFile>& files, bool strict, bool open_skipped);

// When each submission was handed in, by name: the time as written, and in seconds.
struct HandedIn
{
    std::string written;
    std::int64_t at = 0;
};
using Dates = std::map<std::string, HandedIn>;

// The late rule's file of dates: one JSON object of submission names and times. Throws
// std::runtime_error, one line naming the file and the entry.
Dates read_dates(const std::string& path);

// Puts each submission's date on it: the file's, else its repository's commit's; a submission
// with neither is a warning of the check (a date of no submission is not: one student graded
// alone is dated from the class's file). A flat download's submission graded from on-time files
// whose student's date is their late files' is on time, as the site marks it. A date of the file
// on one side of the deadline for files the site marked on the other is used, and a warning.
void date_submissions(CheckResult& result, const Dates& dates, const LateRule& rule);

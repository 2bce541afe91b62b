// The points of a check graded by an assignment: of each program of a submission, of the
// submission before and after the late rule, and whether it reaches the pass mark. Computed
// from the results and the assignment's rules alone, so that a check and a merge of its parts
// come to the same points.
#pragma once

#include "results.hpp"

#include <cstdint>
#include <string>
#include <vector>

struct ProgramScore
{
    double points = 0; // of the cases graded: one the checker failed on earns nothing
    double most = 0;
    bool incomplete = false; // the checker failed on a case: the points are not the grade
};

struct SubmissionScore
{
    std::vector<ProgramScore> programs; // in the order of the submission's programs
    double earned = 0;                  // by its programs, before the late rule
    double most = 0;
    bool dated = false;       // the check knows when it was handed in
    bool by_commit = false;   // by the date of its commit
    bool marked_late = false; // a course site marked it late, whether or not it is dated
    // undated, on time as a course site marked its files, the student's date being their late
    // files'
    bool on_time_by_site = false;
    std::int64_t late_days = 0; // the days after the deadline, a part of one as one
    double penalty = 0;         // the points the late rule takes
    double points = 0;          // what it earns in the end
    bool passed = false;        // never where it is incomplete: the pass mark is not known
    bool incomplete = false;    // the checker failed on a case of one of its programs

    double grade() const
    {
        return most > 0 ? points / most : 0;
    }
};

// The rule of one program of the check.
const ProgramPoints& points_rule(const Grading& grading, const std::string& program);

ProgramScore program_score(const ProgramResult& program, const Grading& grading);
SubmissionScore submission_score(const SubmissionResult& submission, const Grading& grading);

// What one case that counts is worth, of its program's points; 0 for one that does not count.
double case_worth(const CaseResult& c, const ProgramResult& program, const Grading& grading);

// The pass mark in points, of a maximum.
double pass_mark(const Grading& grading, double most);

// Points as the results keep them: to hundredths, so that the points shown add up to the total
// shown.
double hundredths(double points);

// Points as the results show them: at most two decimals, none where they are whole ("7.5",
// "6.67", "10").
std::string points_text(double points);

// A share as the results show it, at most four decimals ("0.75", "1").
std::string share_text(double share);

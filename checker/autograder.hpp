// The points of one submission in the shape that hosted graders read from a grading script's
// results.json: the score and its maximum at the top, with the feedback a student may read, and
// a test for each case (or for each program whose points are all or nothing), a hidden case's
// with its name and how it ended alone.
#pragma once

#include "results.hpp"

#include <optional>
#include <string>

// The check's one submission; throws std::runtime_error for a class. None where the checker
// failed on one of its cases: a hosted grader has no score that is not a grade, and shows a run
// that wrote no results as failed, to be run again.
std::optional<std::string> autograder_results(const CheckResult& result);

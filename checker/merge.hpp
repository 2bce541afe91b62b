// The parts of a class graded apart (--shard), read back from their JSON and put together as
// one check.
#pragma once

#include "results.hpp"

#include <string>
#include <vector>

// Reads the results that a check wrote as JSON. Throws std::runtime_error that names the file
// and what is wrong with it.
CheckResult read_results(const std::string& path);

// The parts as one check of the whole class, its submissions in the order of their names.
// Throws std::runtime_error that says which parts overlap, or differ in their cases, in the
// programs graded or in strictness.
CheckResult merge_results(const std::vector<CheckResult>& parts,
                          const std::vector<std::string>& paths);

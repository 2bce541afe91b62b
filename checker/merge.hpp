// The parts of a class graded apart (--shard), read back from their JSON and put together as
// one check.
#pragma once

#include "collection.hpp"
#include "results.hpp"

#include <string>
#include <vector>

// Reads the results that a check wrote as JSON, a check of programs of the collection. A part
// may come from where students can reach, so every field is checked against what a check
// writes: each submission holds the part's programs in their order, the part and the count of
// parts are within what --shard takes and each submission falls in its part, verdicts and
// reasons are known, sizes and offsets agree, verdicts agree with their cases, and what the
// reports repeat (the folder, the names, the lines on weaker bounds) is no longer than a check
// writes. Throws std::runtime_error, one line that names the file, the field and what is wrong
// with it, every byte from the file escaped.
CheckResult read_results(const std::string& path, const std::vector<ProgramInfo>& collection);

// The parts as one check of the whole class, its submissions in the order of their names.
// Throws std::runtime_error that says which parts overlap, or differ in their cases, in the
// programs graded, in strictness, or in being a class or one submission.
CheckResult merge_results(const std::vector<CheckResult>& parts,
                          const std::vector<std::string>& paths);

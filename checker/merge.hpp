// The parts of a class graded apart (--shard), read back from their JSON and put together as
// one check.
#pragma once

#include "collection.hpp"
#include "results.hpp"

#include <string>
#include <vector>

// Reads the results that a check wrote as JSON, a check of programs of the collection: a plain
// file, read no further than where it stops being JSON, and every field checked as
// results_from_json() checks it (a part may come from where students can reach). Throws
// std::runtime_error, one line that names the file, the field and what is wrong with it, every
// byte from the file escaped.
CheckResult read_results(const std::string& path, const std::vector<ProgramInfo>& collection);

// What a merge does with a submission that is in more than one part: refuses the parts, or
// keeps the one of the part given later, which was graded again (a late hand-in, graded from a
// folder of its own), in place of the earlier.
enum class Overlap
{
    refused,
    later_replaces
};

// The parts as one check of the whole class, its submissions in the order of their names.
// Throws std::runtime_error that says which parts overlap (unless the later replace the
// earlier), or differ in their cases, in the programs graded, in strictness, or in being a class
// or one submission. Where the later replace the earlier, a part may be of another count of
// parts than the first, or a part given again; each submission replaced is named in one warning,
// and the parts missing are counted among those of the first's count.
CheckResult merge_results(const std::vector<CheckResult>& parts,
                          const std::vector<std::string>& paths,
                          Overlap overlap = Overlap::refused);

// The results of a check as JSON: the file a course system reads, and the parts of a class
// graded apart (--shard) read back from it. Each kind of result is written and read in one pair
// of functions, side by side, so that the two cannot drift apart.
#pragma once

#include "collection.hpp"
#include "json_fields.hpp"
#include "results.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// The JSON of a check's results, as the result file holds it.
std::string json_results(const CheckResult& result);

// The results that a check wrote as JSON, a check of programs of the collection. The JSON may
// come from where students can reach, so every field is checked against what a check writes:
// each submission holds the part's programs in their order, the part and the count of parts are
// within what --shard takes and each submission falls in its part, verdicts and reasons are
// known, sizes and offsets agree, verdicts agree with their cases, and what the reports repeat
// (the folder, the names, the lines on weaker bounds) is no longer than a check writes. The
// pairs of identical sources are found again from the sources' digests. Throws Refused, which
// names the field and what is wrong with it, every byte from the JSON escaped.
CheckResult results_from_json(const nlohmann::json& top,
                              const std::vector<ProgramInfo>& collection);

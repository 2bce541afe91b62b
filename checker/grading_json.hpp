// An assignment's rules and the points they give, as the result file holds them: the rules
// written and read back (a part of a class carries them to merge), the points written for the
// readers of the file and never read back, since the rules give them again.
#pragma once

#include "json_fields.hpp"
#include "results.hpp"

#include <nlohmann/json.hpp>

nlohmann::ordered_json to_json(const Grading& grading);
Grading grading_from_json(const Object& o);

// The points of a submission and of each of its programs, beside what the file holds of it.
void put_points(nlohmann::ordered_json& submission, const SubmissionResult& s,
                const Grading& grading);

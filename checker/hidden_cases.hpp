// What a student reads of the cases kept from the students: the name of a hidden case and
// whether it passed, never what it gave, expected or got, nor how its program ended, which a
// program may choose from the case's input.
#pragma once

#include "report_model.hpp"

#include <string>

// The failing cases as they are handed back: each difference led by its first case that is not
// hidden, shown in full, with the visible cases of the same difference, or of one that first
// differs the same way, listed under it; every hidden case stands on its own after them, so
// that no hidden case is told the same as another case, hidden or not.
FailingCases as_handed_back(const FailingCases& failing);

// What a student reads of how a hidden case ended: "passed", "failed", or that the checker
// failed on it and it is not graded.
std::string hidden_outcome(const CaseResult& c);

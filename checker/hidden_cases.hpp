// What a student reads of the cases kept from the students: the name of a hidden case and how
// it ended, never what it gave, expected or got.
#pragma once

#include "report_model.hpp"

// The failing cases as they are handed back: each difference led by its first case that is not
// hidden, shown in full, with the hidden cases of the same difference, or of one that first
// differs the same way, listed under it by name alone; a difference that only hidden cases
// show stands as each of them on its own, so that no hidden case is told the same as another.
FailingCases as_handed_back(const FailingCases& failing);

// The checker's scratch folder: made for one check under TMPDIR, the checker's own, locked
// while the checker lives; what a checker that ended without a word left there is removed by
// the next one.
#pragma once

#include <string>

// Makes the scratch folder, first removing those of checkers of this user that are gone.
// Throws std::runtime_error where TMPDIR cannot hold one.
std::string make_scratch();

// Removes the scratch folders under `base` that no living checker holds: those of checkers
// that were stopped by SIGKILL or a crash. A folder that is being made is left for a minute.
void remove_abandoned_scratch(const std::string& base);

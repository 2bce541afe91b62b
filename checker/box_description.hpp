// The box in words: what enforces each bound here, and what is weaker than a full box.
#pragma once

#include "sandbox.hpp"

#include <string>
#include <vector>

// What each bound of a run is enforced by, on this machine, one line each; and whether a box
// starts at all.
std::vector<std::string> box_description(const Sandbox& sandbox, const Limits& limits,
                                         const Limits& compiles);

// Lowers a run's and a compile's memory bound to what the check's budget holds in all, where
// the machine has less than one of them: the report's lines that say so.
std::vector<std::string> fit_in_budget(const Sandbox& sandbox, Limits& runs, Limits& compiles);

// Why a run's CPU share cannot be bounded here.
std::string no_cpu_bound(const Sandbox& sandbox);

// The first lines of a report where some bound is weaker than in a full box; none otherwise.
std::vector<std::string> weaker_bounds(const Sandbox& sandbox);

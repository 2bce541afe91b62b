// The box tried once, by a run of a trivial command in it, above both the box and the runs.
#pragma once

#include "sandbox.hpp"

#include <string>

// Runs a trivial command in the box: where it does not end well, no box starts here, and
// `why_not` says what bubblewrap said.
void try_box(Sandbox& sandbox);

// What this machine gives a box (probe_sandbox), tried once where it seems to give one.
Sandbox ready_sandbox(const std::string& scratch, const std::string& init,
                      const std::string& untrusted = "");

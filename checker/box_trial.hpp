// The box tried once, by a run of a trivial command in it, above both the box and the runs.
#pragma once

#include "sandbox.hpp"

#include <string>
#include <vector>

// Runs a trivial command in the box: where it does not end well, no box starts here, and
// `why_not` says what bubblewrap said.
void try_box(Sandbox& sandbox);

// What the program at `host` loads, as the loader lists it (`ld.so --list`, which runs none of
// the program) in a box that shows what a compile's does, with a copy of the program in it: the
// loader and the libraries, at the paths the loader finds them (box_view.hpp's listed_loads).
// Empty where there is no box, where the loader lists nothing (not a program it loads), or where
// it lists a file that no copy can be made of (box_view.hpp's copied_from).
std::vector<std::string> loads_of(const Sandbox& sandbox, const std::string& host);

// What this machine gives a box (probe_sandbox), tried once where it seems to give one.
Sandbox ready_sandbox(const std::string& scratch, const std::string& init,
                      const std::string& untrusted = "");

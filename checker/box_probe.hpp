// What this machine gives a box: whether one starts at all, and with what.
#pragma once

#include "sandbox.hpp"

#include <string>

// Finds bwrap (at an absolute path of PATH, never inside `untrusted`), a user for the runs when
// the checker is root, a cgroup and the seccomp filter, and makes the view; whether a box then
// starts is for a trial run to tell (box_trial.hpp). `boxed()` is false (and `why_not` says
// why) where no box can start here. `scratch` is the check's own folder: the
// box's first process, the executable `init`, is copied there, where the box's user can reach
// it.
Sandbox probe_sandbox(const std::string& scratch, const std::string& init,
                      const std::string& untrusted = "");

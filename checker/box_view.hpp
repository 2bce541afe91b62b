// The view of the machine that a box shows: bwrap's arguments for the system's folders, the
// fresh ones, the folders shown and the covers of what must stay unseen.
#pragma once

#include "sandbox.hpp"

#include <string>
#include <vector>

// The programs' PATH, in a box and in a run without one.
inline constexpr const char* kBoxPath = "/usr/local/bin:/usr/bin:/bin";

// Works out, once, the views that every box shares, a run's and a compile's.
void make_view(Sandbox& sandbox);

// The folders of the machine that a box shows, within which anything may need a cover.
std::vector<std::string> view_roots(const Sandbox& sandbox);

// The view of the machine that a box shows: bwrap's arguments for the system's folders, the
// fresh ones, the folders shown and the covers of what must stay unseen.
#pragma once

#include "sandbox.hpp"

#include <string>
#include <vector>

// The programs' PATH, in a box and in a run without one.
inline constexpr const char* kBoxPath = "/usr/local/bin:/usr/bin:/bin";

// The most files a program's loader may list; the rest are not copied into its box.
inline constexpr std::size_t kMostLoads = 32;

// Works out, once, the views that every box shares: a run's that shows the machine's folders, a
// compile's, and a run's that shows only its own copies of what it loads.
void make_view(Sandbox& sandbox);

// The folders of the machine that a box shows, within which anything may need a cover.
std::vector<std::string> view_roots(const Sandbox& sandbox);

// The files that the loader lists as loaded (`ld.so --list`), at the paths it loads them from:
// the loader itself and each library found; at most kMostLoads.
std::vector<std::string> listed_loads(const std::string& said);

// The file of the machine's that a box's copy of `path` is made from: `path` through every
// link, where it is a file of the folders that the view shows and no cover hides it; empty
// otherwise.
std::string copied_from(const Sandbox& sandbox, const std::string& path);

// What a box that shows only copies of its own holds, for a program that loads `loads`: its
// first process, and each file that it or the program loads that a copy can be made from. Empty
// (the box then shows the machine's folders) without a box or where nothing loaded is known.
std::vector<Bind> own_copies(const Sandbox& sandbox, const std::vector<std::string>& loads);

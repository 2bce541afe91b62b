// Paths of the machine: a program found on PATH, a path within a folder.
#pragma once

#include <string>

// The executable `name` in an absolute folder of PATH, never within `untrusted`: an empty or
// relative entry names the folder one happens to stand in, which may be a student's. Empty
// where there is none.
std::string find_on_path(const std::string& name, const std::string& untrusted = "");

// Whether `path` is `folder` or lies within it (both absolute, without . or ..).
bool lies_within(const std::string& path, const std::string& folder);

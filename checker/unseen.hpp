// What no box may show of the machine: our own programs, cases and documentation, wherever they
// are installed within what a box shows, at any depth, found by their names.
#pragma once

#include <string>
#include <vector>

// The paths, within the folders `roots` (absolute, without . or ..), of everything named as one
// of ours is: a name in `names` (a program's, the checker's), or one of them followed by a dot
// and more (a manual page, a case file), or a name that starts with one of `prefixes` (our data
// and documentation folders, our package); and every git repository's history, which a clone of
// ours holds every case in. A folder found is not looked into; a link is taken for where it
// leads, where that lies within the roots. The walk never leaves the roots and follows no link.
std::vector<std::string> installed_copies(const std::vector<std::string>& roots,
                                          const std::vector<std::string>& names,
                                          const std::vector<std::string>& prefixes,
                                          unsigned workers);

// The files a check is told to ignore (--ignore, and an assignment's "ignore"): patterns of the
// shell's, matched as fnmatch matches them.
#pragma once

#include <string>
#include <vector>

// The pattern, of `patterns`, that a submission's file or folder is ignored by; empty where it is
// none. `path` is from the submission's folder, with '/' between its steps. A pattern without a
// '/' is matched against the base name alone, at any depth ("README.md", "*.o"); one with a '/'
// against the whole path, where '*' and '?' stand for no '/' ("docs/*.pdf"). A pattern that ends
// in '/' names folders alone ("build/"). A leading "./" is the submission's own folder: the
// pattern is matched against the whole path, at the top alone ("./grading/").
std::string ignored_by(const std::vector<std::string>& patterns, const std::string& path,
                       bool folder);

// Why a pattern can match no path within a submission, in words that follow the option or key
// that gives it: empty where it is fit.
std::string unfit_pattern(const std::string& pattern);

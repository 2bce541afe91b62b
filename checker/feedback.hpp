// The feedback files: each submission's part of the report, and of the page, as files of its
// own to hand back to its student.
#pragma once

#include "results.hpp"

#include <string>

// Writes <name>.txt for each submission into the folder, and <name>.html too when `page` is
// set, a name of its own for each (see feedback_files); `first`: each program's first failing
// case alone, as in the report.
void write_feedback(const std::string& folder, const CheckResult& result, bool page, bool first);

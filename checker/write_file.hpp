// A file written whole: a result file, a feedback file, a case file filled in.
#pragma once

#include <string>

// Replaces what the file held with `text`; throws UsageError where it cannot be written.
void write_file(const std::string& path, const std::string& text);

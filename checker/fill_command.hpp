// check-exercises --fill FOLDER: our programs' outputs written into the cases of the folder's
// files that have none, each written right after its case's input and every other byte of the
// file kept; nothing is checked.
#pragma once

#include <string>

// Says each file it changed, then how many; the exit status. Throws UsageError for a folder
// that is not there, or an output that a case file cannot hold.
int fill_case_files(const std::string& folder, unsigned jobs);

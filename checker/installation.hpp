// Where this checker's own files lie: our programs stand beside it, in the build and where it
// is installed; the cases are installed under share/, or read from the source tree by a build.
#pragma once

#include <filesystem>

// The folder of this checker's executable; "." where it cannot be told.
std::filesystem::path own_folder();

// Our case files: installed, else those of the source tree it was built from.
std::filesystem::path cases_folder();

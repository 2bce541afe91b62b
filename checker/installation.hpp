// Where this checker's own files lie: our programs stand beside it, in the build and where it
// is installed; the cases are installed under share/, or read from the source tree by a build;
// the box's first process under libexec/, or in the build.
#pragma once

#include <filesystem>

// The folder of this checker's executable; "." where it cannot be told.
std::filesystem::path own_folder();

// Our case files: installed, else those of the source tree it was built from.
std::filesystem::path cases_folder();

// The box's first process: installed beside the checker (under libexec), else the one of the
// build it comes from.
std::filesystem::path box_init_file();

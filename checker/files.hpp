// Files of the machine read whole.
#pragma once

#include <filesystem>
#include <string>

// A file's bytes; empty where it cannot be read.
std::string file_text(const std::filesystem::path& path);

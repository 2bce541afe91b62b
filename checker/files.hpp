// Files of the machine read whole.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// A file's bytes; empty where it cannot be read.
std::string file_text(const std::filesystem::path& path);

// The same, or nothing where the file cannot be opened.
std::optional<std::string> read_file(const std::filesystem::path& path);

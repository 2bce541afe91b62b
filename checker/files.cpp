#include "files.hpp"

#include <fstream>
#include <sstream>

std::optional<std::string> read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string file_text(const std::filesystem::path& path)
{
    return read_file(path).value_or("");
}

/*
 * Opens, writes and flushes, then tests the stream once, which catches a failure at any step.
 */
#include "write_file.hpp"

#include "usage_error.hpp"

#include <fstream>

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out)
        throw UsageError("cannot write " + path);
}

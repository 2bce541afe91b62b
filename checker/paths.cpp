/*
 * Looks a program up in PATH by resolved paths, so that links are followed before a candidate is
 * compared with the folder to avoid.
 */
#include "paths.hpp"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

std::string canonical_or_empty(const std::string& path)
{
    std::error_code error;
    // Resolves links in whatever part of the path exists; a missing tail is no error.
    const fs::path resolved = fs::weakly_canonical(path, error);
    return error ? "" : resolved.string();
}

} // namespace

std::string find_on_path(const std::string& name, const std::string& untrusted)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    const std::string avoid = untrusted.empty() ? "" : canonical_or_empty(untrusted);
    std::string folder;
    while (std::getline(folders, folder, ':'))
    {
        if (!folder.starts_with("/"))
            continue;
        // The resolved path is also what gets returned, so a link's caller receives its target.
        const std::string candidate = canonical_or_empty(folder + "/" + name);
        if (candidate.empty() || (!avoid.empty() && lies_within(candidate, avoid)))
            continue;
        struct stat st = {};
        // Folders can pass X_OK too, so a regular file is required.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

bool lies_within(const std::string& path, const std::string& folder)
{
    // The added slash keeps /work/ab out of /work/a; the root already ends in one.
    return path == folder || path.starts_with(folder.ends_with("/") ? folder : folder + "/");
}

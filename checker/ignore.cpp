#include "ignore.hpp"

#include <fnmatch.h>

namespace
{

// The pattern as it is matched: without the "./" that names the submission's folder, and
// without the '/' that makes it a folder's; whether it was one, and whether it is matched
// against the whole path (it holds a '/', or it started at the submission's folder).
struct Pattern
{
    std::string text;
    bool folders_only = false;
    bool whole = false;
};

Pattern plain(std::string pattern)
{
    Pattern p;
    while (pattern.starts_with("./"))
    {
        pattern.erase(0, 2);
        p.whole = true;
    }
    if (pattern.size() > 1 && pattern.ends_with("/"))
    {
        p.folders_only = true;
        pattern.pop_back();
    }
    p.text = pattern;
    p.whole = p.whole || pattern.find('/') != std::string::npos;
    return p;
}

} // namespace

std::string ignored_by(const std::vector<std::string>& patterns, const std::string& path,
                       bool folder)
{
    const std::size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const std::string& written : patterns)
    {
        const Pattern p = plain(written);
        if (p.folders_only && !folder)
            continue;
        if (fnmatch(p.text.c_str(), (p.whole ? path : base).c_str(), p.whole ? FNM_PATHNAME : 0) ==
            0)
            return written;
    }
    return "";
}

std::string unfit_pattern(const std::string& pattern)
{
    if (pattern.empty())
        return "an empty pattern matches no file";
    if (pattern.starts_with("/"))
        return pattern + " starts with /, and the paths it is matched against are within a "
                         "submission (docs/*.pdf, README.md)";
    const Pattern p = plain(pattern);
    if (p.text.empty() || p.text == "/" || p.text.find("//") != std::string::npos)
        return pattern + " matches no path within a submission (README.md, docs/*.pdf, build/)";
    return "";
}

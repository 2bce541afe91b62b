#include "merge.hpp"

#include "case_json.hpp"

#include "escape.hpp"
#include "grading_json.hpp"
#include "results_json.hpp"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using nlohmann::json;

// "part 3", "parts 2 and 5", "parts 2-4, 7 and 9".
std::string parts_named(const std::vector<std::pair<std::size_t, std::size_t>>& runs)
{
    std::string text;
    for (std::size_t i = 0; i < runs.size(); i++)
    {
        const auto [from, to] = runs[i];
        text += i == 0 ? "" : i + 1 == runs.size() ? " and " : ", ";
        text += std::to_string(from) + (to > from ? "-" + std::to_string(to) : "");
    }
    const bool one = runs.size() == 1 && runs.front().first == runs.front().second;
    return (one ? "part " : "parts ") + text;
}

// The rules of an assignment, wherever its file and its dates lay when the part was graded.
std::string rules(const CheckResult& part)
{
    nlohmann::ordered_json rules = to_json(part.grading);
    rules.erase("file");
    if (rules["late"].is_object())
        rules["late"].erase("dates");
    return rules.dump();
}

// A part is of the same check as the first: the same assignment's rules, programs, cases,
// strictness, kind of check, and count of parts, unless the later parts replace the earlier: a
// submission graded again is graded from a folder of its own, whatever parts the class was graded
// in.
void same_check(const CheckResult& part, const std::string& path, const CheckResult& first,
                const std::string& first_path, Overlap overlap)
{
    if (part.graded != first.graded || (part.graded && rules(part) != rules(first)))
        throw std::runtime_error(path + ": was graded " +
                                 (part.graded ? "by an assignment's rules" : "by no assignment") +
                                 ", " + first_path + " " +
                                 (first.graded ? "by other rules" : "by none"));
    if (part.programs != first.programs)
        throw std::runtime_error(path + ": graded other programs than " + first_path);
    if (part.cases_identity != first.cases_identity)
        throw std::runtime_error(path + ": was graded with other cases than " + first_path);
    if (part.strict != first.strict)
        throw std::runtime_error(path + ": was graded " + (part.strict ? "with" : "without") +
                                 " --strict, " + first_path + " " +
                                 (first.strict ? "with" : "without"));
    if (part.is_class != first.is_class)
        throw std::runtime_error(
            path + ": is the check of " + (part.is_class ? "a class" : "one submission") + ", " +
            first_path + " of " + (first.is_class ? "a class" : "one submission"));
    if (part.shards != first.shards && overlap == Overlap::refused)
        throw std::runtime_error(path + ": is a part of " + std::to_string(part.shards) + ", " +
                                 first_path + " of " + std::to_string(first.shards));
}

// The warning on the parts of `shards` not among those seen, in runs; empty where every part
// was merged, or the check was not graded in parts. `seen` holds at most one file for each
// part.
std::string parts_not_merged(const std::map<std::size_t, std::string>& seen, std::size_t shards)
{
    std::vector<std::pair<std::size_t, std::size_t>> missing;
    std::size_t next = 1;
    for (const auto& [k, path] : seen)
    {
        if (k > next)
            missing.push_back({next, k - 1});
        next = k + 1;
    }
    if (next <= shards)
        missing.push_back({next, shards});
    if (missing.empty())
        return "";
    const bool one = missing.size() == 1 && missing.front().first == missing.front().second;
    return parts_named(missing) + " of " + std::to_string(shards) +
           (one ? " is not among the parts merged: its submissions are missing"
                : " are not among the parts merged: their submissions are missing");
}

// Where a submission of the whole was taken from: the file, as it was given, and its place in
// the whole's submissions.
struct Taken
{
    std::string path;
    std::size_t at = 0;
};

// Adds the submissions of the part in the file at `path` to the whole. One already taken from
// an earlier part is refused, or replaced, and a warning added to `replaced`: so nothing of the
// earlier is left in the whole. A warning is text as the parts' own are, which every report
// escapes as it writes it.
void add_submissions(const CheckResult& part, const std::string& path, Overlap overlap,
                     std::map<std::string, Taken>& taken, CheckResult& whole,
                     std::vector<std::string>& replaced)
{
    for (const SubmissionResult& s : part.submissions)
    {
        const auto [at, added] = taken.emplace(s.name, Taken{path, whole.submissions.size()});
        if (added)
            whole.submissions.push_back(s);
        else if (overlap == Overlap::refused)
            throw std::runtime_error(readable(path) + ": " + readable(s.name) + " is in " +
                                     readable(at->second.path) + " too");
        else
        {
            replaced.push_back(s.name + ": graded again in " + path +
                               ", whose results take the place of those in " + at->second.path);
            whole.submissions[at->second.at] = s;
            at->second.path = path;
        }
    }
}

// Builds the value as json::parse does, and refuses an object or a list that opens too deep.
struct DepthBoundDom : nlohmann::detail::json_sax_dom_parser<json>
{
    using json_sax_dom_parser::json_sax_dom_parser;
    std::size_t depth = 0;

    bool start_object(std::size_t elements)
    {
        check_json_depth(++depth);
        return json_sax_dom_parser::start_object(elements);
    }
    bool end_object()
    {
        --depth;
        return json_sax_dom_parser::end_object();
    }
    bool start_array(std::size_t elements)
    {
        check_json_depth(++depth);
        return json_sax_dom_parser::start_array(elements);
    }
    bool end_array()
    {
        --depth;
        return json_sax_dom_parser::end_array();
    }
};

} // namespace

CheckResult read_results(const std::string& path, const std::vector<ProgramInfo>& collection)
{
    // A part is a plain file: a device, or a pipe (a link to one, as an archive may hold), could
    // be read for ever. It is parsed as it is read, so that a file that is no JSON (a link to a
    // sparse file of a terabyte, to /proc/kcore) is read no further than its first byte that is
    // not.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw std::runtime_error(readable(path) + ": cannot be read");
    struct stat st = {};
    std::FILE* file = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fdopen(fd, "rb") : nullptr;
    if (file == nullptr)
    {
        close(fd);
        throw std::runtime_error(readable(path) + ": not a plain file");
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closed(file, std::fclose);
    json root;
    try
    {
        // Parsed with a bound on its depth, as every JSON read is.
        DepthBoundDom built(root);
        json::sax_parse(file, &built);
    }
    catch (const TooDeep& e)
    {
        throw std::runtime_error(readable(path) + ": " + e.what());
    }
    catch (const json::parse_error& e)
    {
        throw std::runtime_error(readable(path) + ": not JSON (at byte " + std::to_string(e.byte) +
                                 ")");
    }
    catch (const json::exception&)
    {
        throw std::runtime_error(readable(path) + ": not JSON that can be read (a number beyond "
                                                  "the range of a double)");
    }
    try
    {
        return results_from_json(root, collection);
    }
    catch (const Refused& e)
    {
        throw std::runtime_error(readable(path) + ": " + e.what());
    }
}

CheckResult merge_results(const std::vector<CheckResult>& parts,
                          const std::vector<std::string>& paths, Overlap overlap)
{
    if (parts.empty())
        throw std::runtime_error("no part to merge");
    const CheckResult& first = parts.front();
    const std::string first_path = readable(paths.front());
    CheckResult whole;
    whole.folder = first.folder;
    whole.cases_identity = first.cases_identity;
    whole.is_class = first.is_class;
    whole.programs = first.programs;
    whole.strict = first.strict;
    whole.open_skipped = first.open_skipped;
    whole.graded = first.graded;
    whole.grading = first.grading;
    std::map<std::string, Taken> taken; // a submission's name -> the file it is taken from
    std::vector<std::string> replaced;
    std::map<std::size_t, std::string> parts_seen;
    // What each part says of the machine and of the class, once; a set each, so that a part
    // with many lines costs no more than reading them.
    std::set<std::string> weaker;
    std::set<std::string> warnings;
    std::set<std::string> skipped;
    for (std::size_t i = 0; i < parts.size(); i++)
    {
        const CheckResult& part = parts[i];
        const std::string path = readable(paths[i]);
        same_check(part, path, first, first_path, overlap);
        // A part given again, where the later replace the earlier, is a part graded again.
        if (part.shards > 0 && part.shards == first.shards)
        {
            const auto [at, added] = parts_seen.emplace(part.shard, path);
            if (!added && overlap == Overlap::refused)
                throw std::runtime_error(path + " and " + at->second + " are both part " +
                                         std::to_string(part.shard) + " of " +
                                         std::to_string(part.shards));
        }
        add_submissions(part, paths[i], overlap, taken, whole, replaced);
        for (const std::string& line : part.weaker)
            if (weaker.insert(line).second)
                whole.weaker.push_back(line);
        for (const std::string& line : part.warnings)
            if (warnings.insert(line).second)
                whole.warnings.push_back(line);
        for (const NotGraded& n : part.skipped)
            if (skipped.insert(n.path).second)
                whole.skipped.push_back(n);
    }
    if (const std::string warning = parts_not_merged(parts_seen, first.shards); !warning.empty())
        whole.warnings.push_back(warning);
    whole.warnings.insert(whole.warnings.end(), replaced.begin(), replaced.end());
    // An entry that one folder of the class skipped is no longer skipped where another graded
    // a submission of its name.
    std::erase_if(whole.skipped, [&](const NotGraded& n) { return taken.contains(n.path); });
    std::sort(whole.submissions.begin(), whole.submissions.end(),
              [](const SubmissionResult& a, const SubmissionResult& b) { return a.name < b.name; });
    std::sort(whole.skipped.begin(), whole.skipped.end(),
              [](const NotGraded& a, const NotGraded& b) { return a.path < b.path; });
    whole.identical = identical_sources(whole.submissions, whole.programs);
    return whole;
}

#include "merge.hpp"

#include "escape.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>

namespace
{

using nlohmann::json;

// The bytes of an output, as the JSON holds them: a string, or their hexadecimal digits.
std::string bytes_of(const json& object, const std::string& key)
{
    if (object.contains(key))
        return object[key].get<std::string>();
    std::string bytes;
    const std::string hex = object.value(key + "_hex", std::string());
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

std::vector<NotGraded> files_of(const json& list)
{
    std::vector<NotGraded> files;
    for (const json& n : list)
        files.push_back({from_readable(n.at("path").get<std::string>()),
                         from_readable(n.at("why").get<std::string>())});
    return files;
}

CaseResult case_of(const json& c)
{
    CaseResult one;
    one.name = from_readable(c.at("name").get<std::string>());
    one.note = c.value("note", std::string());
    one.input = c.at("input").get<std::string>();
    one.passed = c.at("passed").get<bool>();
    one.counted = c.at("counted").get<bool>();
    one.seconds = c.value("seconds", 0.0);
    if (!one.passed)
    {
        one.reason = reason_named(c.at("reason").get<std::string>());
        one.summary = c.at("summary").get<std::string>();
        one.detail = c.at("detail").get<std::vector<std::string>>();
        one.difference = c.value("difference", std::string());
    }
    one.compared = c.contains("differs_at");
    if (one.compared)
    {
        one.expected = bytes_of(c, "expected");
        one.actual = bytes_of(c, "actual");
        one.expected_size = c.at("expected_size").get<std::size_t>();
        one.actual_size = c.at("actual_size").get<std::size_t>();
        one.differs_at = c.at("differs_at").get<std::size_t>();
    }
    return one;
}

ProgramResult program_of(const json& p)
{
    ProgramResult program;
    program.program = p.at("program").get<std::string>();
    program.verdict = verdict_named(p.at("verdict").get<std::string>());
    program.found = p.at("found").is_null() ? "" : from_readable(p.at("found").get<std::string>());
    program.name_differs = p.at("name_differs").get<bool>();
    program.why = from_readable(p.value("why", std::string()));
    program.compiler = p.value("compiler", std::vector<std::string>());
    program.source_digest = p.value("source_digest", std::string());
    program.shape_digest = p.value("shape_digest", std::string());
    for (const json& c : p.at("cases"))
        program.cases.push_back(case_of(c));
    return program;
}

} // namespace

CheckResult read_results(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(path + ": cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    try
    {
        const json root = json::parse(text.str());
        CheckResult result;
        result.folder = from_readable(root.at("folder").get<std::string>());
        result.weaker = root.at("weaker").get<std::vector<std::string>>();
        result.cases_identity = root.at("cases").get<std::string>();
        if (!root.at("shard").is_null())
        {
            result.shard = root["shard"].at("part").get<std::size_t>();
            result.shards = root["shard"].at("of").get<std::size_t>();
        }
        result.is_class = root.at("class").get<bool>();
        result.programs = root.at("programs").get<std::vector<std::string>>();
        result.strict = root.at("strict").get<bool>();
        result.warnings = root.at("warnings").get<std::vector<std::string>>();
        result.skipped = files_of(root.at("skipped"));
        for (const json& s : root.at("submissions"))
        {
            SubmissionResult submission;
            submission.name = from_readable(s.at("name").get<std::string>());
            submission.empty = s.at("empty").get<bool>();
            submission.not_graded = files_of(s.at("not_graded"));
            for (const json& p : s.at("programs"))
                submission.programs.push_back(program_of(p));
            result.submissions.push_back(std::move(submission));
        }
        return result;
    }
    catch (const std::exception& e)
    {
        throw std::runtime_error(path + ": not the JSON of a check (" + e.what() + ")");
    }
}

CheckResult merge_results(const std::vector<CheckResult>& parts,
                          const std::vector<std::string>& paths)
{
    if (parts.empty())
        throw std::runtime_error("merge: no part to merge");
    const CheckResult& first = parts.front();
    CheckResult whole;
    whole.folder = first.folder;
    whole.cases_identity = first.cases_identity;
    whole.is_class =
        std::any_of(parts.begin(), parts.end(), [](const CheckResult& p) { return p.is_class; });
    whole.programs = first.programs;
    whole.strict = first.strict;
    std::map<std::string, std::string> part_of; // a submission's name -> the file that has it
    std::map<std::size_t, std::string> parts_seen;
    for (std::size_t i = 0; i < parts.size(); i++)
    {
        const CheckResult& part = parts[i];
        const std::string& path = paths[i];
        if (part.programs != first.programs)
            throw std::runtime_error("merge: " + path + " graded other programs than " +
                                     paths.front());
        if (part.cases_identity != first.cases_identity)
            throw std::runtime_error("merge: " + path + " was graded with other cases than " +
                                     paths.front());
        if (part.strict != first.strict)
            throw std::runtime_error("merge: " + path + " was graded " +
                                     (part.strict ? "with" : "without") + " --strict, " +
                                     paths.front() + " " + (first.strict ? "with" : "without"));
        if (part.shards != first.shards)
            throw std::runtime_error("merge: " + path + " is a part of " +
                                     std::to_string(part.shards) + ", " + paths.front() + " of " +
                                     std::to_string(first.shards));
        if (part.shards > 0)
        {
            const auto [at, added] = parts_seen.emplace(part.shard, path);
            if (!added)
                throw std::runtime_error("merge: " + path + " and " + at->second +
                                         " are both part " + std::to_string(part.shard) + " of " +
                                         std::to_string(part.shards));
        }
        for (const SubmissionResult& s : part.submissions)
        {
            const auto [at, added] = part_of.emplace(s.name, path);
            if (!added)
                throw std::runtime_error("merge: " + readable(s.name) + " is in both " +
                                         at->second + " and " + path);
            whole.submissions.push_back(s);
        }
        // What each part says of the machine and of the class, once.
        for (const std::string& line : part.weaker)
            if (std::find(whole.weaker.begin(), whole.weaker.end(), line) == whole.weaker.end())
                whole.weaker.push_back(line);
        for (const std::string& line : part.warnings)
            if (std::find(whole.warnings.begin(), whole.warnings.end(), line) ==
                whole.warnings.end())
                whole.warnings.push_back(line);
        for (const NotGraded& n : part.skipped)
            if (std::none_of(whole.skipped.begin(), whole.skipped.end(),
                             [&](const NotGraded& s) { return s.path == n.path; }))
                whole.skipped.push_back(n);
    }
    for (std::size_t k = 1; k <= first.shards; k++)
        if (!parts_seen.contains(k))
            whole.warnings.push_back("part " + std::to_string(k) + " of " +
                                     std::to_string(first.shards) +
                                     " is not among the parts merged: its submissions are missing");
    std::sort(whole.submissions.begin(), whole.submissions.end(),
              [](const SubmissionResult& a, const SubmissionResult& b) { return a.name < b.name; });
    std::sort(whole.skipped.begin(), whole.skipped.end(),
              [](const NotGraded& a, const NotGraded& b) { return a.path < b.path; });
    whole.identical = identical_sources(whole.submissions, whole.programs);
    return whole;
}

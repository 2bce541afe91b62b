#include "merge.hpp"

#include "escape.hpp"
#include "judge.hpp"
#include "locate.hpp"
#include "shards.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <csignal>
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

// What a part holds that no check writes: where in the file, and what is wrong there.
struct Refused : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A value of the part as a refusal shows it: quoted, escaped, and cut after its first bytes,
// so that the line stays one short line whatever the part holds.
std::string in_quotes(const std::string& value)
{
    constexpr std::size_t kShownBytes = 60;
    if (value.size() <= kShownBytes)
        return "\"" + readable(value) + "\"";
    return "\"" + readable(value.substr(0, kShownBytes)) + "...\"";
}

// Where a value lies in the part, as keys and indices from its top:
// "submissions[0].programs[3].verdict".
class At
{
  public:
    At() = default;

    At operator/(const std::string& key) const
    {
        return At(path_.empty() ? key : path_ + "." + key);
    }

    At operator[](std::size_t index) const
    {
        return At(path_ + "[" + std::to_string(index) + "]");
    }

    [[noreturn]] void refuse(const std::string& what) const
    {
        throw Refused(path_ + ": " + what);
    }

  private:
    explicit At(std::string path) : path_(std::move(path))
    {
    }

    std::string path_;
};

// An object of the part, its fields read one by one, each of the type a check writes.
class Object
{
  public:
    Object(const json& value, const At& at) : value_(value), at_(at)
    {
        if (!value.is_object())
            at.refuse("not an object");
    }

    At at(const std::string& key) const
    {
        return at_ / key;
    }

    void refuse(const std::string& what) const
    {
        at_.refuse(what);
    }

    bool has(const std::string& key) const
    {
        return value_.contains(key);
    }

    const json& field(const std::string& key) const
    {
        const auto found = value_.find(key);
        if (found == value_.end())
            at(key).refuse("missing");
        return *found;
    }

    std::string text(const std::string& key) const
    {
        const json& value = field(key);
        if (!value.is_string())
            at(key).refuse("not a string");
        return value.get<std::string>();
    }

    // A string that the check leaves out where it is empty.
    std::string text_or_none(const std::string& key) const
    {
        return has(key) ? text(key) : std::string();
    }

    bool flag(const std::string& key) const
    {
        const json& value = field(key);
        if (!value.is_boolean())
            at(key).refuse("not true or false");
        return value.get<bool>();
    }

    std::size_t count(const std::string& key) const
    {
        const json& value = field(key);
        // A float or a negative number is refused before it is converted, which could overflow.
        if (!value.is_number_unsigned())
            at(key).refuse("not a whole number from 0 up");
        return value.get<std::size_t>();
    }

    const json& list(const std::string& key) const
    {
        const json& value = field(key);
        if (!value.is_array())
            at(key).refuse("not a list");
        return value;
    }

    std::vector<std::string> lines(const std::string& key) const
    {
        std::vector<std::string> lines;
        const json& all = list(key);
        for (std::size_t i = 0; i < all.size(); i++)
        {
            if (!all[i].is_string())
                at(key)[i].refuse("not a string");
            lines.push_back(all[i].get<std::string>());
        }
        return lines;
    }

    // A SHA-256 digest in hexadecimal, as sha256() writes it.
    std::string digest(const std::string& key) const
    {
        const std::string value = text(key);
        if (value.size() != 64 || value.find_first_not_of("0123456789abcdef") != std::string::npos)
            at(key).refuse("not a SHA-256 digest");
        return value;
    }

  private:
    const json& value_;
    At at_;
};

// The code of a name at `key`, one of the table's but `none`; otherwise the part is refused as
// holding no code of `what`.
template <typename Code>
Code code_of(const Object& o, const std::string& key, Code (*named)(const std::string&), Code none,
             const std::string& what)
{
    const std::string name = o.text(key);
    Code code = none;
    try
    {
        code = named(name);
    }
    catch (const std::invalid_argument&)
    {
    }
    if (code == none)
        o.at(key).refuse(in_quotes(name) + " is no code of " + what);
    return code;
}

// The bytes of an output, as the JSON holds them: a string, or their hexadecimal digits.
std::string bytes_of(const Object& c, const std::string& key)
{
    if (c.has(key))
        return c.text(key);
    const std::string hex = c.text(key + "_hex");
    if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdef") != std::string::npos)
        c.at(key + "_hex").refuse("not hexadecimal digits in pairs");
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

std::vector<NotGraded> files_of(const Object& from, const std::string& key)
{
    std::vector<NotGraded> files;
    const json& list = from.list(key);
    for (std::size_t i = 0; i < list.size(); i++)
    {
        const Object n(list[i], from.at(key)[i]);
        NotGraded file{from_readable(n.text("path")), from_readable(n.text("why"))};
        // The code stands beside the words where the check gave one.
        if (n.has("code"))
            file.code = code_of<Unlisted>(n, "code", unlisted_named, Unlisted::unknown,
                                          "a file not graded");
        files.push_back(file);
    }
    return files;
}

// The lines a check writes on weaker bounds come to some 900 bytes.
constexpr std::size_t kMostWeakerBytes = 4096;

// No run lasts longer: a case's own bound is an hour at most.
constexpr double kLongestRun = 86400;

// How a failing case's run ended, beyond its reason: its exit status, the signal that ended it
// and what it wrote to standard error, each where the check wrote it.
void how_it_ended(const Object& c, CaseResult& one)
{
    if (c.has("exit_code"))
    {
        const std::size_t code = c.count("exit_code");
        if (code < 1 || code > 255)
            c.at("exit_code").refuse(std::to_string(code) + ", where an exit status is 1 to 255");
        one.exit_code = static_cast<int>(code);
    }
    if (c.has("signal"))
    {
        const std::size_t signal = c.count("signal");
        if (one.reason != Reason::signal)
            c.at("signal").refuse(std::to_string(signal) + ", of a case whose reason is " +
                                  in_quotes(name_of(one.reason)));
        if (signal < 1 || signal >= NSIG)
            c.at("signal").refuse(std::to_string(signal) + ", where a signal is 1 to " +
                                  std::to_string(NSIG - 1));
        one.signal = static_cast<int>(signal);
    }
    if (c.has("stderr_size"))
    {
        one.error_output = bytes_of(c, "stderr");
        one.error_size = c.count("stderr_size");
        if (one.error_size == 0 || one.error_output.size() > std::min(one.error_size, kShown))
            c.at("stderr").refuse(std::to_string(one.error_output.size()) +
                                  " bytes kept of an output of " + std::to_string(one.error_size));
    }
}

// The line and column of an output's first difference: from 1, and where the bytes before it
// were kept, those of the bytes.
void where_it_differs(const Object& c, CaseResult& one)
{
    one.differs_line = c.count("differs_line");
    one.differs_column = c.count("differs_column");
    std::size_t line = 1;
    std::size_t column = 1;
    if (one.differs_at <= one.expected.size())
        for (std::size_t i = 0; i < one.differs_at; i++)
        {
            column = one.expected[i] == '\n' ? 1 : column + 1;
            line += one.expected[i] == '\n' ? 1 : 0;
        }
    else
    {
        // Beyond what was kept, they are bounded by the offset alone.
        line = std::clamp<std::size_t>(one.differs_line, 1, one.differs_at + 1);
        column = std::clamp<std::size_t>(one.differs_column, 1, one.differs_at + 1);
    }
    if (one.differs_line != line)
        c.at("differs_line")
            .refuse(std::to_string(one.differs_line) + ", where the first difference is on line " +
                    std::to_string(line));
    if (one.differs_column != column)
        c.at("differs_column")
            .refuse(std::to_string(one.differs_column) +
                    ", where the first difference is in column " + std::to_string(column));
}

CaseResult case_of(const Object& c, bool strict)
{
    CaseResult one;
    one.name = from_readable(c.text("name"));
    one.note = c.text_or_none("note");
    one.input = c.text("input");
    one.typed = c.has("typed") && c.flag("typed");
    one.passed = c.flag("passed");
    one.counted = c.flag("counted");
    if (strict && !one.counted)
        c.at("counted").refuse("false, in a part graded with --strict");
    if (c.has("seconds"))
    {
        const json& seconds = c.field("seconds");
        if (!seconds.is_number() || !std::isfinite(seconds.get<double>()) ||
            seconds.get<double>() < 0 || seconds.get<double>() > kLongestRun)
            c.at("seconds").refuse("not a number of seconds from 0 to " +
                                   std::to_string(static_cast<long>(kLongestRun)));
        one.seconds = seconds.get<double>();
    }
    if (one.passed)
        return one;
    const std::string reason = c.text("reason");
    try
    {
        one.reason = reason_named(reason);
    }
    catch (const std::invalid_argument&)
    {
        one.reason = Reason::none;
    }
    if (one.reason == Reason::none)
        c.at("reason").refuse(in_quotes(reason) + " is no reason for a failure");
    one.summary = c.text("summary");
    one.detail = c.lines("detail");
    one.difference = c.digest("difference");
    how_it_ended(c, one);
    one.compared = c.has("differs_at");
    if (!one.compared)
        return one;
    one.expected = bytes_of(c, "expected");
    one.actual = bytes_of(c, "actual");
    one.expected_size = c.count("expected_size");
    one.actual_size = c.count("actual_size");
    one.differs_at = c.count("differs_at");
    // What is kept of an output is its first kShown bytes at most, and the first difference
    // lies within both outputs.
    for (const auto& [key, kept, size] :
         {std::tuple{"expected", one.expected.size(), one.expected_size},
          std::tuple{"actual", one.actual.size(), one.actual_size}})
        if (kept > std::min(size, kShown))
            c.at(key).refuse(std::to_string(kept) + " bytes kept of an output of " +
                             std::to_string(size));
    const std::size_t shorter = std::min(one.expected_size, one.actual_size);
    if (one.differs_at > shorter)
        c.at("differs_at")
            .refuse(std::to_string(one.differs_at) + ", past the end of an output of " +
                    std::to_string(shorter) + " bytes");
    where_it_differs(c, one);
    return one;
}

ProgramResult program_of(const Object& p, const std::string& graded, bool strict)
{
    ProgramResult program;
    program.program = p.text("program");
    if (program.program != graded)
        p.at("program").refuse(in_quotes(program.program) + ", where the part grades " +
                               in_quotes(graded));
    const std::string verdict = p.text("verdict");
    try
    {
        program.verdict = verdict_named(verdict);
    }
    catch (const std::invalid_argument&)
    {
        p.at("verdict").refuse(in_quotes(verdict) + " is no verdict");
    }
    if (!p.field("found").is_null())
        program.found = from_readable(p.text("found"));
    program.name_differs = p.flag("name_differs");
    program.why = from_readable(p.text_or_none("why"));
    if (p.has("code"))
    {
        program.code =
            code_of<Unrun>(p, "code", unrun_named, Unrun::none, "a program that ran no case");
        if (info(program.code).verdict != program.verdict)
            p.at("code").refuse(std::string(name_of(program.code)) + ", of a program that is " +
                                verdict);
    }
    if (p.has("compiler"))
        program.compiler = p.lines("compiler");
    if (p.has("source_digest") || p.has("shape_digest"))
    {
        program.source_digest = p.digest("source_digest");
        program.shape_digest = p.digest("shape_digest");
    }
    const json& cases = p.list("cases");
    for (std::size_t i = 0; i < cases.size(); i++)
        program.cases.push_back(case_of(Object(cases[i], p.at("cases")[i]), strict));
    // The verdict is the one its cases give, and a program that ran no case says why.
    const bool ran = cases_ran(program.verdict);
    const bool failed = std::any_of(program.cases.begin(), program.cases.end(),
                                    [](const CaseResult& c) { return c.counted && !c.passed; });
    if (!ran && !program.cases.empty())
        p.at("verdict").refuse(verdict + ", yet " + std::to_string(program.cases.size()) +
                               " cases ran");
    if (!ran && program.why.empty())
        p.at("why").refuse("missing, for a program that is " + verdict);
    if (program.verdict == Verdict::match && failed)
        p.at("verdict").refuse("match, yet a case that counts failed");
    if (program.verdict == Verdict::differs && !failed)
        p.at("verdict").refuse("differs, yet every case that counts passed");
    return program;
}

// The programs a part grades: some of the collection's, in its order, each once.
std::vector<std::string> programs_of(const Object& root, const std::vector<ProgramInfo>& collection)
{
    const std::vector<std::string> programs = root.lines("programs");
    if (programs.empty())
        root.at("programs").refuse("none graded");
    std::size_t next = 0; // where in the collection the next one may be
    for (std::size_t i = 0; i < programs.size(); i++)
    {
        const auto at = std::find_if(collection.begin(), collection.end(),
                                     [&](const ProgramInfo& p) { return p.name == programs[i]; });
        if (at == collection.end())
            root.at("programs")[i].refuse(in_quotes(programs[i]) +
                                          " is no program of the collection");
        const auto index = static_cast<std::size_t>(at - collection.begin());
        if (index < next)
            root.at("programs")[i].refuse(in_quotes(programs[i]) +
                                          " twice, or out of the collection's order");
        next = index + 1;
    }
    return programs;
}

SubmissionResult submission_of(const Object& s, const CheckResult& part)
{
    SubmissionResult submission;
    submission.name = from_readable(s.text("name"));
    // A submission is a folder, so its name is no longer than a folder's; in a class, it is a
    // folder of the class that is not hidden.
    const std::string& name = submission.name;
    if (name.size() > NAME_MAX)
        s.at("name").refuse(in_quotes(name) + ", " + std::to_string(name.size()) +
                            " bytes, longer than a folder's name can be (" +
                            std::to_string(NAME_MAX) + ")");
    if (part.is_class &&
        (name.empty() || name.find_first_of(std::string("/\0", 2)) != std::string::npos ||
         is_hidden(name)))
        s.at("name").refuse(in_quotes(name) + " is not the name of a submission's folder");
    if (part.shards > 0 && shard_of(name, part.shards) != part.shard)
        s.at("name").refuse(
            in_quotes(name) + " falls in part " + std::to_string(shard_of(name, part.shards)) +
            " of " + std::to_string(part.shards) + ", not in part " + std::to_string(part.shard));
    submission.empty = s.flag("empty");
    submission.not_graded = files_of(s, "not_graded");
    const json& programs = s.list("programs");
    if (programs.size() != part.programs.size())
        s.at("programs")
            .refuse(std::to_string(programs.size()) + " programs, where the part grades " +
                    std::to_string(part.programs.size()));
    for (std::size_t i = 0; i < programs.size(); i++)
        submission.programs.push_back(
            program_of(Object(programs[i], s.at("programs")[i]), part.programs[i], part.strict));
    for (const ProgramResult& p : submission.programs)
        if (submission.empty && p.verdict != Verdict::missing)
            s.at("empty").refuse(std::string("nothing handed in, yet ") + p.program + " is " +
                                 name_of(p.verdict));
    return submission;
}

CheckResult part_of(const json& top, const std::vector<ProgramInfo>& collection)
{
    const Object root(top, At());
    CheckResult result;
    // The reports repeat the folder in every feedback file, a submission's name in each of its
    // cases, and the lines on weaker bounds in every suite of the JUnit file: each is bounded
    // by what a check can write, so that what is written grows with the part alone.
    result.folder = from_readable(root.text("folder"));
    if (result.folder.size() > PATH_MAX)
        root.at("folder").refuse(std::to_string(result.folder.size()) +
                                 " bytes, longer than a path can be (" + std::to_string(PATH_MAX) +
                                 ")");
    result.weaker = root.lines("weaker");
    std::size_t weaker = 0;
    for (const std::string& line : result.weaker)
        weaker += line.size();
    if (weaker > kMostWeakerBytes)
        root.at("weaker").refuse(std::to_string(weaker) +
                                 " bytes in all, more than a check writes (" +
                                 std::to_string(kMostWeakerBytes) + " at most)");
    result.cases_identity = root.digest("cases");
    if (!root.field("shard").is_null())
    {
        const Object shard(root.field("shard"), root.at("shard"));
        result.shard = shard.count("part");
        result.shards = shard.count("of");
        if (result.shard < 1 || result.shard > result.shards || result.shards > kMostParts)
            root.at("shard").refuse("part " + std::to_string(result.shard) + " of " +
                                    std::to_string(result.shards) +
                                    ", where 1 <= part <= of <= " + std::to_string(kMostParts));
    }
    result.is_class = root.flag("class");
    result.programs = programs_of(root, collection);
    result.strict = root.flag("strict");
    for (const std::string& warning : root.lines("warnings"))
        result.warnings.push_back(from_readable(warning));
    result.skipped = files_of(root, "skipped");
    const json& submissions = root.list("submissions");
    if (!result.is_class && submissions.size() > 1)
        root.at("submissions")
            .refuse(std::to_string(submissions.size()) +
                    ", where a check of one submission holds one at most");
    std::set<std::string> names;
    for (std::size_t i = 0; i < submissions.size(); i++)
    {
        const Object s(submissions[i], root.at("submissions")[i]);
        result.submissions.push_back(submission_of(s, result));
        if (!names.insert(result.submissions.back().name).second)
            s.at("name").refuse(in_quotes(result.submissions.back().name) +
                                " is in the part twice");
    }
    return result;
}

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
        root = json::parse(file);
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
        return part_of(root, collection);
    }
    catch (const Refused& e)
    {
        throw std::runtime_error(readable(path) + ": " + e.what());
    }
}

CheckResult merge_results(const std::vector<CheckResult>& parts,
                          const std::vector<std::string>& paths)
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
    std::map<std::string, std::string> part_of; // a submission's name -> the file that has it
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
                path + ": is the check of " + (part.is_class ? "a class" : "one submission") +
                ", " + first_path + " of " + (first.is_class ? "a class" : "one submission"));
        if (part.shards != first.shards)
            throw std::runtime_error(path + ": is a part of " + std::to_string(part.shards) + ", " +
                                     first_path + " of " + std::to_string(first.shards));
        if (part.shards > 0)
        {
            const auto [at, added] = parts_seen.emplace(part.shard, path);
            if (!added)
                throw std::runtime_error(path + " and " + at->second + " are both part " +
                                         std::to_string(part.shard) + " of " +
                                         std::to_string(part.shards));
        }
        for (const SubmissionResult& s : part.submissions)
        {
            const auto [at, added] = part_of.emplace(s.name, path);
            if (!added)
                throw std::runtime_error(path + ": " + readable(s.name) + " is in " + at->second +
                                         " too");
            whole.submissions.push_back(s);
        }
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
    // The parts not merged, in runs: parts_seen holds at most one for each part given.
    std::vector<std::pair<std::size_t, std::size_t>> missing;
    std::size_t next = 1;
    for (const auto& [k, path] : parts_seen)
    {
        if (k > next)
            missing.push_back({next, k - 1});
        next = k + 1;
    }
    if (first.shards > 0 && next <= first.shards)
        missing.push_back({next, first.shards});
    if (!missing.empty())
    {
        const bool one = missing.size() == 1 && missing.front().first == missing.front().second;
        whole.warnings.push_back(parts_named(missing) + " of " + std::to_string(first.shards) +
                                 (one ? " is not among the parts merged: its submissions are "
                                        "missing"
                                      : " are not among the parts merged: their submissions "
                                        "are missing"));
    }
    std::sort(whole.submissions.begin(), whole.submissions.end(),
              [](const SubmissionResult& a, const SubmissionResult& b) { return a.name < b.name; });
    std::sort(whole.skipped.begin(), whole.skipped.end(),
              [](const NotGraded& a, const NotGraded& b) { return a.path < b.path; });
    whole.identical = identical_sources(whole.submissions, whole.programs);
    return whole;
}

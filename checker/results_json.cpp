#include "results_json.hpp"

#include "assignment.hpp"
#include "cases.hpp"
#include "escape.hpp"
#include "grading_json.hpp"
#include "locate.hpp"
#include "shards.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <set>
#include <tuple>

namespace
{

using nlohmann::json;
using nlohmann::ordered_json;

// The lines a check writes on weaker bounds come to some 900 bytes.
constexpr std::size_t kMostWeakerBytes = 4096;

// No run lasts longer: a case's own bound is an hour at most.
constexpr double kLongestRun = 86400;

// Bytes of an output: a string where they are UTF-8, otherwise their hexadecimal digits under
// the key with "_hex" after it, so that no byte is lost.
void put_bytes(ordered_json& into, const std::string& key, const std::string& bytes)
{
    try
    {
        (void)json(bytes).dump();
        into[key] = bytes;
    }
    catch (const json::type_error&)
    {
        std::string hex;
        for (const char ch : bytes)
        {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(ch));
            hex += two;
        }
        into[key + "_hex"] = hex;
    }
}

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

// Lines of our own, each made printable: a reader of the JSON shows them as the report does.
std::vector<std::string> printed(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const std::string& line : lines)
        out.push_back(printable(line));
    return out;
}

// A file not graded: its path and why, and the code beside the words where `with_code` (a
// class's entries skipped keep their two fields) and the check gave one.
ordered_json to_json(const NotGraded& n, bool with_code)
{
    ordered_json file = {{"path", readable(n.path)}, {"why", readable(n.why)}};
    if (with_code && n.code != Unlisted::unknown)
        file["code"] = name_of(n.code);
    return file;
}

std::vector<NotGraded> files_from_json(const Object& from, const std::string& key)
{
    std::vector<NotGraded> files;
    const json& list = from.list(key);
    for (std::size_t i = 0; i < list.size(); i++)
    {
        const Object n(list[i], from.at(key)[i]);
        NotGraded file{from_readable(n.text("path")), from_readable(n.text("why"))};
        if (n.has("code"))
            file.code = code_of<Unlisted>(n, "code", unlisted_named, Unlisted::unknown,
                                          "a file not graded");
        files.push_back(file);
    }
    return files;
}

// What a failing case's run showed, beside the report's lines: how it ended, and where the
// outputs were compared, their first bytes and where they first differ.
void put_failure(ordered_json& one, const CaseResult& c)
{
    one["reason"] = name_of(c.reason);
    one["summary"] = printable(c.summary);
    one["detail"] = printed(c.detail);
    one["difference"] = c.difference;
    if (c.exit_code != 0)
        one["exit_code"] = c.exit_code;
    if (c.signal != 0)
        one["signal"] = c.signal;
    if (c.error_size != 0)
    {
        put_bytes(one, "stderr", c.error_output);
        one["stderr_size"] = c.error_size;
    }
    if (!c.compared)
        return;
    put_bytes(one, "expected", c.expected);
    put_bytes(one, "actual", c.actual);
    one["expected_size"] = c.expected_size;
    one["actual_size"] = c.actual_size;
    one["differs_at"] = c.differs_at;
    one["differs_line"] = c.differs_line;
    one["differs_column"] = c.differs_column;
}

// A case as the JSON holds it: what a reader shows, and for a failure the fields of what the
// run showed beside the report's lines.
ordered_json to_json(const CaseResult& c)
{
    ordered_json one = {{"name", readable(c.name)},
                        {"input", c.input},
                        {"passed", c.passed},
                        {"counted", c.counted}};
    if (c.typed)
        one["typed"] = true;
    if (c.hidden)
        one["hidden"] = true;
    if (c.points != 1)
        one["points"] = c.points;
    if (!c.note.empty())
        one["note"] = printable(c.note);
    one["seconds"] = std::round(c.seconds * 1000) / 1000;
    if (!c.passed)
        put_failure(one, c);
    return one;
}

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

// The outputs of a failing case that were compared: what is kept of each is its first kShown
// bytes at most, and the first difference lies within both.
void outputs_from_json(const Object& c, CaseResult& one)
{
    one.expected = bytes_of(c, "expected");
    one.actual = bytes_of(c, "actual");
    one.expected_size = c.count("expected_size");
    one.actual_size = c.count("actual_size");
    one.differs_at = c.count("differs_at");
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
}

CaseResult case_from_json(const Object& c, bool strict)
{
    CaseResult one;
    one.name = from_readable(c.text("name"));
    one.note = c.text_or_none("note");
    one.input = c.text("input");
    one.typed = c.has("typed") && c.flag("typed");
    one.hidden = c.has("hidden") && c.flag("hidden");
    if (c.has("points"))
        one.points = c.number("points", 0, static_cast<double>(kMostPoints));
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
    if (one.compared)
        outputs_from_json(c, one);
    return one;
}

ordered_json to_json(const ProgramResult& p)
{
    ordered_json cases = ordered_json::array();
    for (const CaseResult& c : p.cases)
        cases.push_back(to_json(c));
    ordered_json program = {
        {"program", p.program},
        {"verdict", name_of(p.verdict)},
        {"found", p.found.empty() ? ordered_json(nullptr) : ordered_json(readable(p.found))},
        {"name_differs", p.name_differs}};
    if (!p.why.empty())
        program["why"] = readable(p.why);
    if (p.code != Unrun::none)
        program["code"] = name_of(p.code);
    if (p.shared != Shared::none)
        program["shared"] = name_of(p.shared);
    if (!p.compiler.empty())
        program["compiler"] = printed(p.compiler);
    if (!p.source_digest.empty())
    {
        program["source_digest"] = p.source_digest;
        program["shape_digest"] = p.shape_digest;
        // Unknown of a part whose checker told no likeness by names: left out, as it came.
        if (!p.names_digest.empty())
            program["names_digest"] = p.names_digest;
    }
    program["counting"] = p.out_of();
    program["counting_points"] = p.points_out_of();
    program["cases"] = cases;
    return program;
}

// What a program that ran no case would have been graded out of.
void counting_from_json(const Object& p, ProgramResult& program)
{
    if (p.has("counting"))
    {
        program.counting = p.count("counting");
        program.counting_points = p.number("counting_points", 0, 1e12);
    }
}

// The verdict is the one its cases give, and a program that ran no case says why.
void verdict_agrees(const Object& p, const ProgramResult& program)
{
    const std::string verdict = name_of(program.verdict);
    const bool ran = cases_ran(program.verdict, program.code);
    const bool failed = std::any_of(program.cases.begin(), program.cases.end(),
                                    [](const CaseResult& c) { return c.counted && !c.passed; });
    if (!ran && !program.cases.empty())
        p.at("verdict").refuse(verdict + ", yet " + std::to_string(program.cases.size()) +
                               " cases ran");
    if (!ran && program.why.empty())
        p.at("why").refuse("missing, for a program that is " + verdict);
    const bool ours = std::any_of(program.cases.begin(), program.cases.end(),
                                  [](const CaseResult& c) { return c.reason == Reason::checker; });
    if (program.verdict == Verdict::match && failed)
        p.at("verdict").refuse("match, yet a case that counts failed");
    if (program.verdict == Verdict::differs && !failed)
        p.at("verdict").refuse("differs, yet every case that counts passed");
    if (program.verdict != Verdict::incomplete && ours)
        p.at("verdict").refuse(verdict + ", yet the checker failed on a case");
    if (program.verdict == Verdict::incomplete && !ours && program.code != Unrun::checker)
        p.at("verdict").refuse("incomplete, yet the checker failed on no case");
}

ProgramResult program_from_json(const Object& p, const std::string& graded, bool strict)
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
    if (p.has("shared"))
    {
        program.shared = code_of<Shared>(p, "shared", shared_named, Shared::none,
                                         "a program whose box showed the machine's folders");
        if (!cases_ran(program.verdict))
            p.at("shared").refuse(std::string(name_of(program.shared)) +
                                  ", of a program that ran no case");
    }
    if (p.has("compiler"))
        program.compiler = p.lines("compiler");
    if (p.has("source_digest") || p.has("shape_digest"))
    {
        program.source_digest = p.digest("source_digest");
        program.shape_digest = p.digest("shape_digest");
        // Not in a part of a checker that told no likeness but the first two.
        if (p.has("names_digest"))
            program.names_digest = p.digest("names_digest");
    }
    const json& cases = p.list("cases");
    for (std::size_t i = 0; i < cases.size(); i++)
        program.cases.push_back(case_from_json(Object(cases[i], p.at("cases")[i]), strict));
    counting_from_json(p, program);
    verdict_agrees(p, program);
    return program;
}

// Who handed a submission in, and its commit: only what is known is written.
ordered_json to_json(const Provenance& p)
{
    ordered_json one = ordered_json::object();
    if (!p.student.empty())
        one["student"] = readable(p.student);
    if (!p.id.empty())
        one["id"] = readable(p.id);
    if (!p.commit.empty())
        one["commit"] = p.commit;
    if (!p.committed.empty())
        one["committed"] = p.committed;
    if (p.marked_late)
        one["marked_late"] = true;
    if (!p.from.empty())
        one["from"] = readable(p.from);
    if (!p.late_of.empty())
        one["late_of"] = readable(p.late_of);
    if (p.marked_on_time)
        one["marked_on_time"] = true;
    if (p.late_files_apart)
        one["late_files_apart"] = true;
    return one;
}

// A text of a submission's provenance, no longer than where it comes from can make it.
std::string bounded_text(const Object& p, const std::string& key, std::size_t most)
{
    const std::string text = from_readable(p.text_or_none(key));
    if (text.size() > most)
        p.at(key).refuse(std::to_string(text.size()) + " bytes, more than a check writes (" +
                         std::to_string(most) + ")");
    return text;
}

Provenance provenance_from_json(const Object& p)
{
    Provenance provenance;
    // The student and the id come from a folder's name; where it was made from, a path.
    provenance.student = bounded_text(p, "student", NAME_MAX);
    provenance.id = bounded_text(p, "id", NAME_MAX);
    provenance.from = bounded_text(p, "from", PATH_MAX);
    // A submission's name, which is a folder's.
    provenance.late_of = bounded_text(p, "late_of", NAME_MAX);
    provenance.commit = p.text_or_none("commit");
    const std::string& commit = provenance.commit;
    // A commit's id is a SHA-1's or a SHA-256's hexadecimal digits.
    if (p.has("commit") && ((commit.size() != 40 && commit.size() != 64) ||
                            commit.find_first_not_of("0123456789abcdef") != std::string::npos))
        p.at("commit").refuse(in_quotes(commit) + " is no commit's id");
    provenance.committed = p.text_or_none("committed");
    if (p.has("committed") && !time_of(provenance.committed))
        p.at("committed").refuse(in_quotes(provenance.committed) + " is no date and time");
    if (commit.empty() != provenance.committed.empty())
        p.refuse("a commit and the time it was committed go together");
    provenance.marked_late = p.has("marked_late") && p.flag("marked_late");
    provenance.marked_on_time = p.has("marked_on_time") && p.flag("marked_on_time");
    provenance.late_files_apart = p.has("late_files_apart") && p.flag("late_files_apart");
    if (provenance.marked_late && provenance.marked_on_time)
        p.refuse("a submission marked late is not marked on time too");
    return provenance;
}

ordered_json to_json(const SubmissionResult& s)
{
    ordered_json programs = ordered_json::array();
    for (const ProgramResult& p : s.programs)
        programs.push_back(to_json(p));
    ordered_json not_graded = ordered_json::array();
    for (const NotGraded& n : s.not_graded)
        not_graded.push_back(to_json(n, true));
    ordered_json one = {{"name", readable(s.name)},
                        {"empty", s.empty},
                        {"programs_matching", s.matching()},
                        {"programs", programs},
                        {"not_graded", not_graded}};
    if (!s.handed_in.empty())
        one["handed_in"] = s.handed_in;
    if (s.dated_by_commit)
        one["dated_by_commit"] = true;
    const ordered_json provenance = to_json(s.provenance);
    if (!provenance.empty())
        one["provenance"] = provenance;
    return one;
}

// A submission is a folder, so its name is no longer than a folder's; in a class, it is a
// folder of the class that is not hidden; in a part, one that falls in the part.
void name_fits(const Object& s, const std::string& name, const CheckResult& part)
{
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
}

SubmissionResult submission_from_json(const Object& s, const CheckResult& part)
{
    SubmissionResult submission;
    submission.name = from_readable(s.text("name"));
    name_fits(s, submission.name, part);
    submission.empty = s.flag("empty");
    submission.not_graded = files_from_json(s, "not_graded");
    if (s.has("provenance"))
        submission.provenance.from =
            from_readable(Object(s.field("provenance"), s.at("provenance")).text_or_none("from"));
    if (s.has("handed_in"))
    {
        submission.handed_in = s.text("handed_in");
        const std::optional<std::int64_t> at = time_of(submission.handed_in);
        if (!at)
            s.at("handed_in").refuse(in_quotes(submission.handed_in) + " is no date and time");
        submission.handed_in_at = *at;
    }
    if (s.has("provenance"))
        submission.provenance =
            provenance_from_json(Object(s.field("provenance"), s.at("provenance")));
    submission.dated_by_commit = s.has("dated_by_commit") && s.flag("dated_by_commit");
    if (submission.dated_by_commit && submission.handed_in != submission.provenance.committed)
        s.at("dated_by_commit")
            .refuse("handed in at " + in_quotes(submission.handed_in) +
                    ", not at its commit's time");
    const json& programs = s.list("programs");
    if (programs.size() != part.programs.size())
        s.at("programs")
            .refuse(std::to_string(programs.size()) + " programs, where the part grades " +
                    std::to_string(part.programs.size()));
    for (std::size_t i = 0; i < programs.size(); i++)
        submission.programs.push_back(program_from_json(Object(programs[i], s.at("programs")[i]),
                                                        part.programs[i], part.strict));
    for (const ProgramResult& p : submission.programs)
        if (submission.empty && p.verdict != Verdict::missing)
            s.at("empty").refuse(std::string("nothing handed in, yet ") + p.program + " is " +
                                 name_of(p.verdict));
    return submission;
}

// A group of alike sources. It is not read back: the groups are what the sources' digests
// give, and are found again from them.
ordered_json to_json(const Identical& i)
{
    std::vector<std::string> submissions;
    for (const std::string& s : i.submissions)
        submissions.push_back(readable(s));
    return {{"program", i.program}, {"alike", name_of(i.alike)}, {"submissions", submissions}};
}

// The programs a part grades: some of the collection's, in its order, each once.
std::vector<std::string> programs_from_json(const Object& root,
                                            const std::vector<ProgramInfo>& collection)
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

ordered_json to_json(const CheckResult& result)
{
    ordered_json submissions = ordered_json::array();
    for (const SubmissionResult& s : result.submissions)
    {
        submissions.push_back(to_json(s));
        if (result.graded)
            put_points(submissions.back(), s, result.grading);
    }
    ordered_json skipped = ordered_json::array();
    for (const NotGraded& n : result.skipped)
        skipped.push_back(to_json(n, false));
    ordered_json identical = ordered_json::array();
    for (const Identical& i : result.identical)
        identical.push_back(to_json(i));
    ordered_json shard = nullptr;
    if (result.shards > 0)
        shard = {{"part", result.shard}, {"of", result.shards}};
    std::vector<std::string> warnings;
    for (const std::string& warning : result.warnings)
        warnings.push_back(readable(warning));
    ordered_json one = {{"folder", readable(result.folder)},
                        {"weaker", printed(result.weaker)},
                        {"cases", result.cases_identity},
                        {"shard", shard},
                        {"class", result.is_class},
                        {"programs", result.programs},
                        {"strict", result.strict}};
    if (result.open_skipped)
        one["open_skipped"] = true;
    if (result.graded)
        one["assignment"] = to_json(result.grading);
    one["warnings"] = warnings;
    one["skipped"] = skipped;
    one["submissions"] = submissions;
    one["identical"] = identical;
    return one;
}

// The reports repeat the folder in every feedback file and the lines on weaker bounds in every
// suite of the JUnit file: each is bounded by what a check can write, so that what is written
// grows with the part alone.
void machine_from_json(const Object& root, CheckResult& result)
{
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
}

void shard_from_json(const Object& root, CheckResult& result)
{
    if (root.field("shard").is_null())
        return;
    const Object shard(root.field("shard"), root.at("shard"));
    result.shard = shard.count("part");
    result.shards = shard.count("of");
    if (result.shard < 1 || result.shard > result.shards || result.shards > kMostParts)
        root.at("shard").refuse("part " + std::to_string(result.shard) + " of " +
                                std::to_string(result.shards) +
                                ", where 1 <= part <= of <= " + std::to_string(kMostParts));
}

} // namespace

std::string json_results(const CheckResult& result)
{
    return to_json(result).dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

CheckResult results_from_json(const json& top, const std::vector<ProgramInfo>& collection)
{
    const Object root(top, At());
    CheckResult result;
    machine_from_json(root, result);
    result.cases_identity = root.digest("cases");
    shard_from_json(root, result);
    result.is_class = root.flag("class");
    result.programs = programs_from_json(root, collection);
    result.strict = root.flag("strict");
    result.open_skipped = root.has("open_skipped") && root.flag("open_skipped");
    result.graded = root.has("assignment");
    if (result.graded)
    {
        result.grading = grading_from_json(Object(root.field("assignment"), root.at("assignment")));
        if (result.grading.programs.size() != result.programs.size())
            root.at("assignment")
                .refuse("the points of " + std::to_string(result.grading.programs.size()) +
                        " programs, where the part grades " +
                        std::to_string(result.programs.size()));
        for (std::size_t i = 0; i < result.programs.size(); i++)
            if (result.grading.programs[i].program != result.programs[i])
                root.at("assignment")
                    .refuse("the points of " + in_quotes(result.grading.programs[i].program) +
                            ", where the part grades " + in_quotes(result.programs[i]));
    }
    for (const std::string& warning : root.lines("warnings"))
        result.warnings.push_back(from_readable(warning));
    result.skipped = files_from_json(root, "skipped");
    const json& submissions = root.list("submissions");
    if (!result.is_class && submissions.size() > 1)
        root.at("submissions")
            .refuse(std::to_string(submissions.size()) +
                    ", where a check of one submission holds one at most");
    // A submission's name is repeated in each of its cases, and is bounded where it is read.
    std::set<std::string> names;
    for (std::size_t i = 0; i < submissions.size(); i++)
    {
        const Object s(submissions[i], root.at("submissions")[i]);
        result.submissions.push_back(submission_from_json(s, result));
        if (!names.insert(result.submissions.back().name).second)
            s.at("name").refuse(in_quotes(result.submissions.back().name) +
                                " is in the part twice");
    }
    result.identical = identical_sources(result.submissions, result.programs);
    return result;
}

#include "assignment_setup.hpp"

#include "case_json.hpp"
#include "files.hpp"
#include "judge.hpp"
#include "paths.hpp"
#include "scores.hpp"
#include "usage_error.hpp"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace fs = std::filesystem;

namespace
{

using nlohmann::json;

// A dialogue goes by its own name, or by the name its result has.
bool names(const TerminalDialogue& d, const std::string& name)
{
    return d.name == name || "terminal: " + d.name == name;
}

// Whether the files of `program` hold a case or dialogue of that name.
bool has_case(const std::vector<CaseFile>& files, const std::string& program,
              const std::string& name)
{
    return std::any_of(files.begin(), files.end(),
                       [&](const CaseFile& file)
                       {
                           return file.program == program &&
                                  (std::any_of(file.cases.begin(), file.cases.end(),
                                               [&](const Case& c) { return c.name == name; }) ||
                                   std::any_of(file.terminal.begin(), file.terminal.end(),
                                               [&](const TerminalDialogue& d)
                                               { return names(d, name); }));
                       });
}

// The points of the cases of `program` that count.
double counting_points(const std::vector<CaseFile>& files, const std::string& program, bool strict)
{
    std::vector<const Case*> cases;
    double points = 0;
    for (const CaseFile& file : files)
        if (file.program == program)
        {
            for (const Case& c : file.cases)
                cases.push_back(&c);
            for (const TerminalDialogue& d : file.terminal)
                points += d.points.value_or(1);
        }
    const std::vector<bool> counted = counted_cases(cases, strict);
    for (std::size_t i = 0; i < cases.size(); i++)
        if (counted[i])
            points += cases[i]->points.value_or(1);
    return points;
}

} // namespace

std::vector<std::string> assigned_programs(const Assignment& assignment,
                                           const std::vector<ProgramInfo>& collection)
{
    std::vector<std::string> chosen;
    for (const AssignedProgram& program : assignment.programs)
        if (std::none_of(collection.begin(), collection.end(),
                         [&](const ProgramInfo& p) { return p.name == program.name; }))
            throw UsageError(assignment.path + ": programs." + program.name +
                             ": no program of that name in the collection");
    for (const ProgramInfo& p : collection)
        if (std::any_of(assignment.programs.begin(), assignment.programs.end(),
                        [&](const AssignedProgram& a) { return a.name == p.name; }))
            chosen.push_back(p.name);
    return chosen;
}

std::vector<std::string> assigned_folders(const Assignment& assignment, const std::string& key)
{
    const std::vector<std::string>& written =
        key == "cases" ? assignment.cases : assignment.hidden_cases;
    std::vector<std::string> folders;
    for (std::size_t i = 0; i < written.size(); i++)
    {
        folders.push_back(beside(assignment, written[i]));
        std::error_code error;
        if (!fs::is_directory(folders.back(), error))
            throw UsageError(assignment.path + ": " + key + "[" + std::to_string(i) +
                             "]: no such folder: " + folders.back());
    }
    return folders;
}

void all_assigned(const std::vector<CaseFile>& files, const std::vector<std::string>& folders,
                  const Assignment& assignment)
{
    for (const CaseFile& file : files)
        if (std::any_of(folders.begin(), folders.end(),
                        [&](const std::string& folder)
                        { return lies_within(file.path, folder); }) &&
            std::none_of(assignment.programs.begin(), assignment.programs.end(),
                         [&](const AssignedProgram& p) { return p.name == file.program; }))
            throw UsageError(file.path + ": cases of " + file.program + ", which " +
                             assignment.path + " does not grade");
}

void apply_to_cases(const Assignment& assignment, std::vector<CaseFile>& files)
{
    for (const AssignedProgram& program : assignment.programs)
    {
        const std::string key = assignment.path + ": programs." + program.name;
        for (const std::string& name : program.hidden)
            if (!has_case(files, program.name, name))
                throw UsageError(key + ".hidden: " + program.name + " has no case \"" + name +
                                 "\"");
        for (const auto& [name, points] : program.case_points)
            if (!has_case(files, program.name, name))
                throw UsageError(key + ".case_points: " + program.name + " has no case \"" + name +
                                 "\"");
        const auto hidden = [&](const auto& named)
        { return std::any_of(program.hidden.begin(), program.hidden.end(), named); };
        for (CaseFile& file : files)
        {
            if (file.program != program.name)
                continue;
            for (Case& c : file.cases)
            {
                c.hidden = c.hidden || hidden([&](const std::string& n) { return n == c.name; });
                if (const auto at = program.case_points.find(c.name);
                    at != program.case_points.end())
                    c.points = at->second;
            }
            for (TerminalDialogue& d : file.terminal)
            {
                d.hidden = d.hidden || hidden([&](const std::string& n) { return names(d, n); });
                for (const auto& [name, points] : program.case_points)
                    if (names(d, name))
                        d.points = points;
            }
        }
    }
}

void skip_open_cases(std::vector<CaseFile>& files)
{
    for (CaseFile& file : files)
        std::erase_if(file.cases, [](const Case& c) { return c.open; });
}

Grading grading_of(const Assignment& assignment, const std::vector<ProgramInfo>& programs,
                   const std::vector<CaseFile>& files, bool strict, bool open_skipped)
{
    Grading grading;
    grading.assignment = assignment.path;
    grading.title = assignment.title;
    double most = 0;
    for (const ProgramInfo& p : programs)
    {
        const auto a = std::find_if(assignment.programs.begin(), assignment.programs.end(),
                                    [&](const AssignedProgram& ap) { return ap.name == p.name; });
        ProgramPoints rule{.program = p.name, .points = 1, .all_or_nothing = false};
        if (a != assignment.programs.end())
        {
            rule.points = a->points.value_or(counting_points(files, p.name, strict));
            rule.all_or_nothing = a->all_or_nothing;
        }
        most += rule.points;
        grading.programs.push_back(rule);
    }
    grading.pass_is_share = !assignment.pass_points;
    grading.pass = assignment.pass_points.value_or(assignment.pass_share.value_or(1));
    if (assignment.pass_points && *assignment.pass_points > most + 1e-9)
        throw UsageError(assignment.path + ": pass.points: " + points_text(grading.pass) +
                         " is more than the " + points_text(most) +
                         " points the assignment's programs are worth");
    grading.late = assignment.late;
    grading.late_rule = {.deadline = assignment.deadline,
                         .deadline_at = assignment.deadline_at,
                         .per_day = assignment.per_day,
                         .cap = assignment.cap,
                         .dates = assignment.late ? beside(assignment, assignment.dates) : ""};
    grading.error_output_fails = assignment.error_output_fails;
    grading.open_skipped = open_skipped;
    return grading;
}

Dates read_dates(const std::string& path)
{
    const std::optional<std::string> text = read_file(path);
    if (!text)
        throw std::runtime_error(path + ": cannot be read (the late rule's file of dates)");
    const CaseJson parsed = parse_json_file(path, *text);
    if (parsed.twice)
        throw std::runtime_error(path + ": " + json(parsed.twice->key).dump(-1, ' ', true) +
                                 ": dated twice");
    const json& root = parsed.value;
    if (!root.is_object())
        throw std::runtime_error(path + ": must hold one object of submission names and the "
                                        "times they were handed in");
    Dates dates;
    for (const auto& [name, value] : root.items())
    {
        const std::optional<std::int64_t> at =
            value.is_string() ? time_of(value.get<std::string>()) : std::nullopt;
        if (!at)
            throw std::runtime_error(
                path + ": " + json(name).dump(-1, ' ', true) +
                ": must be a date and time that exist, with their offset from UTC, "
                "as 2027-01-15T23:59:00+01:00 or 2027-01-15T22:59Z");
        dates[name] = {value.get<std::string>(), *at};
    }
    return dates;
}

namespace
{

// Whether the student's date in the file belongs to their submission graded from on-time files
// alone, whose student handed in late files too: only where the file dates the late files'
// submission by its own name.
bool own_date(const SubmissionResult& s, const std::vector<SubmissionResult>& all,
              const Dates& dates)
{
    return std::any_of(all.begin(), all.end(),
                       [&](const SubmissionResult& late)
                       { return late.provenance.late_of == s.name && dates.contains(late.name); });
}

// The warning where the file dates a submission on one side of the deadline and the course site
// marked its files on the other; empty where they agree.
std::string disagreement(const SubmissionResult& s, const HandedIn& date, const LateRule& rule)
{
    const bool after = date.at > rule.deadline_at;
    if (!(s.provenance.marked_late && !after) && !(s.provenance.marked_on_time && after))
        return "";
    return s.name + ": " + rule.dates + " and the course site disagree: the file dates it " +
           date.written + (after ? ", after" : ", on or before") + " the deadline (" +
           rule.deadline + "), the site marked its files " + (after ? "on time" : "late") +
           "; the file's date is used: mend the file if the site is right";
}

} // namespace

void date_submissions(CheckResult& result, const Dates& dates, const LateRule& rule)
{
    const std::string& path = rule.dates;
    for (SubmissionResult& s : result.submissions)
    {
        // The file of dates wins where it names the submission, or the student's on-time
        // submission of a flat download's late files graded apart; else a repository's commit
        // was handed in when it was committed. A flat download's student's one date is that
        // of their late files: their on-time files are on time, as the site marks them.
        if (s.provenance.late_files_apart && !own_date(s, result.submissions, dates))
            continue;
        auto at = dates.find(s.name);
        if (at == dates.end() && !s.provenance.late_of.empty())
            at = dates.find(s.provenance.late_of);
        const std::optional<std::int64_t> committed =
            s.provenance.committed.empty() ? std::nullopt : time_of(s.provenance.committed);
        if (at != dates.end())
        {
            s.handed_in = at->second.written;
            s.handed_in_at = at->second.at;
            const std::string warning = disagreement(s, at->second, rule);
            if (!warning.empty())
                result.warnings.push_back(warning);
        }
        else if (committed)
        {
            s.handed_in = s.provenance.committed;
            s.handed_in_at = *committed;
            s.dated_by_commit = true;
        }
        else
            result.warnings.push_back(
                s.name + ": no date in " + path +
                (s.provenance.marked_late
                     ? ", though the course site marked it late: no points are taken off"
                     : ", so the late rule takes it as on time"));
    }
}

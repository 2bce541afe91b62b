#include "report.hpp"

#include "hidden_cases.hpp"
#include "wording.hpp"

#include <algorithm>
#include <map>
#include <sstream>

namespace
{

// The width of a terminal the summary fits.
constexpr std::size_t kColumns = 100;

const char* const kGreen = "\x1b[32m";
const char* const kYellow = "\x1b[33m";
const char* const kRed = "\x1b[31m";
const char* const kReset = "\x1b[0m";

std::string painted(const std::string& text, const char* colour, const ReportStyle& style)
{
    return style.colour && !text.empty() ? colour + text + kReset : text;
}

const char* colour_of(Verdict verdict)
{
    switch (info(verdict).colour)
    {
    case Colour::green:
        return kGreen;
    case Colour::yellow:
        return kYellow;
    case Colour::red:
        break;
    }
    return kRed;
}

std::string program_line(const ProgramModel& m, const ReportStyle& style)
{
    const ProgramResult& p = *m.result;
    std::string line = p.program + ": " + painted(name_of(p.verdict), colour_of(p.verdict), style);
    if (!m.ran && style.student && p.code == Unrun::checker)
        line += ": " + checker_failed_for_student();
    else if (!m.ran)
        line += ": " + readable(p.why);
    else
        line += ", " + std::to_string(m.passed) + " of " + std::to_string(m.counted) +
                " cases match" + not_graded_words(m.not_graded);
    // What was graded, or found but not graded, and as which program.
    if (m.shows_found)
        line += std::string(m.ran ? "; graded " : "; found ") + readable(p.found);
    if (m.name_differs)
        line += " as " + p.program + " (the name differs)";
    if (m.open_failed > 0)
        line += "; beyond the exercise: " + differ(m.open_failed, m.open);
    if (p.shared != Shared::none)
        line += "; " + shared_words(p.shared);
    return line;
}

// A case by its name, a hidden one marked so for the teacher; and a hidden case as the student
// reads of it.
std::string case_name(const CaseResult& c)
{
    return readable(c.name) + (c.hidden ? " (hidden)" : "");
}

std::string hidden_case(const CaseResult& c)
{
    return "hidden case \"" + readable(c.name) + "\"";
}

// The report's lines for one failing case; in colour, the two outputs compared are made from
// the fields again, coloured from their first differing byte on.
std::string case_lines(const CaseResult& c, const ReportStyle& style)
{
    if (style.student && c.reason == Reason::checker)
        return "  " + (c.hidden ? hidden_case(c) : case_name(c)) + ": " +
               checker_failed_for_student() + "\n";
    if (style.student && c.hidden)
        return "  " + hidden_case(c) + ": " + hidden_outcome(c) + "\n";
    std::string text = "  " + case_name(c) + ": " + printable(c.summary) + "\n";
    if (!c.note.empty())
        text += "    note: " + printable(c.note) + "\n";
    const Marks red{kRed, kReset};
    const bool coloured = style.colour && c.compared && c.lines_of_fields() == 3;
    // The outputs are escaped where their lines are made; only the colour's marks are raw.
    for (std::size_t i = 0; i < c.detail.size(); i++)
    {
        const std::string line = !coloured ? printable(c.detail[i])
                                 : i == 1  ? expected_line(c, red)
                                 : i == 2  ? actual_line(c, red)
                                           : printable(c.detail[i]);
        text += "    " + line + "\n";
    }
    return text;
}

// A case that shows a difference again, by name and input; a hidden one, for the student, by
// name alone.
std::string same_line(const CaseResult& c, const ReportStyle& style)
{
    if (style.student && c.hidden)
        return "      " + hidden_case(c) + "\n";
    return "      " + case_name(c) + ", input " + printable(shown_output(c.input, c.input.size())) +
           "\n";
}

std::string wrapped(const std::string& first, const std::vector<std::string>& words,
                    const std::string& between, std::size_t indent);

// The cases whose outputs first differ as the case shown does, by name.
std::string alike_lines(const DifferenceGroup& group, const ReportStyle& style)
{
    std::vector<std::string> names;
    for (const CaseResult* c : group.alike)
        names.push_back(style.student && c->hidden ? hidden_case(*c) : case_name(*c));
    return wrapped("    " + differ_the_same_way(names.size()), names, ", ", 6);
}

// The failing cases of a program that do (or do not) count: each difference once in full, the
// cases that show it again listed under it by name and input, and those that first differ in
// the same way named after them; with --first, the first alone.
// What is handed back to a student shows of a hidden case its name and how it ended.
std::string failing_lines(const FailingCases& all, const ReportStyle& style)
{
    const FailingCases failing = style.student ? as_handed_back(all) : all;
    if (failing.groups.empty())
        return "";
    if (style.first)
    {
        const std::size_t more = failing.cases - 1;
        return case_lines(*failing.groups.front().shown, style) +
               (more == 0 ? ""
                          : "  and " + std::to_string(more) + " more failing case" +
                                (more == 1 ? "" : "s") +
                                (style.student ? "\n" : " (shown without --first)\n"));
    }
    std::string text;
    for (const DifferenceGroup& group : failing.groups)
    {
        text += case_lines(*group.shown, style);
        if (!group.same.empty())
            text += "    the same difference in " + std::to_string(group.same.size()) +
                    " more case" + (group.same.size() == 1 ? "" : "s") + ":\n";
        for (const CaseResult* c : group.same)
            text += same_line(*c, style);
        if (!group.alike.empty())
            text += alike_lines(group, style);
    }
    return text;
}

// The files of a submission that were not graded, those of programs left out of a selection
// told in one line, and those ignored in another.
std::string not_graded_lines(const SubmissionModel& m, const ReportStyle& style)
{
    constexpr std::size_t kListed = 50;
    std::string text;
    for (std::size_t i = 0; i < m.not_graded.size() && i < kListed; i++)
        text +=
            "  " + readable(m.not_graded[i]->path) + ": " + readable(m.not_graded[i]->why) + "\n";
    if (m.not_graded.size() > kListed)
        text += "  and " + std::to_string(m.not_graded.size() - kListed) +
                (style.student ? " more\n" : " more (the JSON lists them all)\n");
    if (m.not_selected > 0)
        text += "  and " + std::to_string(m.not_selected) + " file" +
                (m.not_selected == 1 ? "" : "s") + " of programs that are not graded this time\n";
    if (m.ignored > 0)
        text += std::string(text.empty() ? "  " : "  and ") + ignored_count(m.ignored) + "\n";
    return text.empty() ? "" : "not graded:\n" + text;
}

std::string tests_line(const Tally& t)
{
    return tests_words(t) + "\n";
}

// Where writing to standard error fails no case, what the passing cases wrote there: how many
// did, and the first of them.
std::string error_output_lines(const ProgramResult& p)
{
    std::size_t wrote = 0;
    const CaseResult* first = nullptr;
    for (const CaseResult& c : p.cases)
        if (c.passed && c.error_size > 0 && wrote++ == 0)
            first = &c;
    if (first == nullptr)
        return "";
    return "  wrote to standard error in " + std::to_string(wrote) +
           (wrote == 1 ? " passing case" : " passing cases") + ", which fails none; the first, " +
           readable(first->name) + ":\n    " + error_line(*first) + "\n";
}

// A program's part of a submission's: its line, what the compiler said, its failing cases.
std::string program_text(const ProgramModel& m, const ReportStyle& style)
{
    const ProgramResult& p = *m.result;
    std::string text = program_line(m, style) + "\n";
    // What a compile the checker failed on said is the checker's, not the student's.
    if (!p.compiler.empty() && !(style.student && p.code == Unrun::checker))
    {
        text += p.verdict == Verdict::compile_error ? "  the compiler says:\n"
                                                    : "  compiled with warnings:\n";
        for (const std::string& line : p.compiler)
            text += "    " + printable(line) + "\n";
    }
    text += failing_lines(m.failing, style) + error_output_lines(p);
    if (m.open_failed > 0)
        text += std::string("  beyond the exercise, not counted") +
                (style.student ? ": " : " (--strict counts them): ") +
                differ(m.open_failed, m.open) + "\n" + failing_lines(m.open_failing, style);
    return text;
}

std::string wrapped(const std::string& first, const std::vector<std::string>& words,
                    const std::string& between, std::size_t indent);

// A submission's part of the report; one of a class leaves its totals to the summary.
std::string submission_text(const CheckResult& result, const SubmissionModel& m,
                            const ReportStyle& style, bool in_class)
{
    const SubmissionResult& s = *m.result;
    std::string text;
    if (result.is_class && !style.student)
        text += "== " + readable(shown_name(s)) + " ==\n";
    for (const std::string& line : provenance_lines(s))
        text += readable(line) + "\n";
    if (!s.provenance.from.empty())
        text += graded_from(readable(s.provenance.from)) + "\n";
    // Nothing handed in earns nothing: graded, it says so in points, as every submission does.
    if (s.empty)
        return text + "nothing handed in\n" +
               (m.scored ? points_line(m.score, result.grading) + "\n" : "");
    for (const ProgramModel& p : m.programs)
        text += program_text(p, style);
    text += not_graded_lines(m, style);
    if (!in_class)
        text += tests_line(m.tests);
    text += std::to_string(m.matching) + " of " + std::to_string(m.programs.size()) +
            " programs match\n";
    return m.scored ? text + points_line(m.score, result.grading) + "\n" +
                          wrapped("  by program: ", program_points(m.score, s), ", ", 4)
                    : text;
}

std::string padded(const std::string& text, std::size_t width)
{
    // By the columns the text fills, not its bytes: a name with a diacritic or in CJK lines up.
    const std::size_t columns = display_width(text);
    return columns >= width ? text + " " : text + std::string(width - columns, ' ');
}

std::string trimmed(std::string row)
{
    while (!row.empty() && row.back() == ' ')
        row.pop_back();
    return row;
}

// Words joined into lines of at most kColumns, by the columns they fill, each line after the
// first indented.
std::string wrapped(const std::string& first, const std::vector<std::string>& words,
                    const std::string& between, std::size_t indent)
{
    std::string text = first;
    std::size_t line = display_width(first);
    for (std::size_t i = 0; i < words.size(); i++)
    {
        const std::string word = words[i] + (i + 1 < words.size() ? between : "");
        const std::size_t width = display_width(word);
        if (line > indent && line + width > kColumns)
        {
            text = trimmed(text) + "\n" + std::string(indent, ' ');
            line = indent;
        }
        text += word;
        line += width;
    }
    return trimmed(text) + "\n";
}

// The widths of the summary's columns: the submissions' names, each program's, and all of them
// with the total's.
struct Columns
{
    std::size_t first = 0;
    std::vector<std::size_t> widths;
    std::size_t points = 0; // by an assignment: the points', before whether it passed
    std::size_t width = 0;
};

// A submission's points in the summary: "3.4/8".
std::string score_cell(const SubmissionScore& score)
{
    return points_text(score.points) + "/" + points_text(score.most);
}

// The summary's columns of points and of passing, where an assignment grades.
std::string points_cells(const SubmissionModel& s, const Columns& c)
{
    return s.scored ? padded(score_cell(s.score), c.points) + passed_word(s.score) : "";
}

Columns columns_of(const CheckResult& result)
{
    Columns c;
    c.first = std::string("submission").size() + 2;
    for (const SubmissionResult& s : result.submissions)
        c.first = std::max(c.first, display_width(readable(shown_name(s))) + 2);
    c.width = c.first + std::string("total").size();
    for (const std::string& p : result.programs)
    {
        c.widths.push_back(std::max<std::size_t>(display_width(p), 5) + 2);
        c.width += c.widths.back();
    }
    if (result.graded)
        for (const SubmissionResult& s : result.submissions)
            c.points =
                std::max(c.points, score_cell(submission_score(s, result.grading)).size() + 2);
    c.width += result.graded ? c.points + std::string("passed").size() : 0;
    return c;
}

// The grid of submissions by programs, with each row's total and each column's passing.
std::string summary_grid(const CheckResult& result, const ReportModel& model, const Columns& c)
{
    const std::size_t programs = result.programs.size();
    const std::string of = "/" + std::to_string(programs);
    std::string head = padded("submission", c.first);
    for (std::size_t i = 0; i < programs; i++)
        head += padded(result.programs[i], c.widths[i]);
    // By an assignment, the total is followed by the points and whether the submission passed.
    const std::size_t total_width = std::max(of.size() * 2, std::string("total").size()) + 2;
    std::string text = head + (result.graded ? padded("total", total_width) +
                                                   padded("points", c.points) + "passed\n"
                                             : "total\n");
    for (std::size_t s = 0; s < model.submissions.size(); s++)
    {
        const SubmissionModel& submission = model.submissions[s];
        std::string row = padded(readable(shown_name(*submission.result)), c.first);
        // A submission that holds no program, as one handed in empty, has no cells.
        for (std::size_t i = 0; i < programs; i++)
            if (const ProgramModel* cell = model.cell(s, i))
                row += padded(cell->cell, c.widths[i]);
        const std::string total = std::to_string(submission.matching) + of;
        text += row + (result.graded ? padded(total, total_width) : total) +
                points_cells(submission, c) + "\n";
    }
    std::string row = padded("passing", c.first);
    for (std::size_t i = 0; i < programs; i++)
        row += padded(std::to_string(model.totals.passing[i]) + "/" +
                          std::to_string(model.totals.graded[i]),
                      c.widths[i]);
    // Out of the submissions graded: one the checker failed on has no grade.
    if (result.graded)
        row += padded("", total_width) + padded("", c.points) +
               std::to_string(model.totals.passed) + "/" +
               std::to_string(model.totals.submissions - model.totals.incomplete);
    return text + trimmed(row) + "\n";
}

// Where the grid does not fit: a line per submission with what does not match, and how many
// pass each program.
std::string summary_list(const CheckResult& result, const ReportModel& model, const Columns& c)
{
    const std::string of = "/" + std::to_string(result.programs.size());
    std::string text = padded("submission", c.first) + "total  " +
                       (result.graded ? padded("points", 16) : "") + "not matching\n";
    for (const SubmissionModel& s : model.submissions)
    {
        // What was handed in and does not match, by name; what was not, counted.
        std::vector<std::string> failing;
        std::size_t missing = 0;
        for (const ProgramModel& p : s.programs)
            if (p.result->verdict == Verdict::missing)
                missing++;
            else if (p.result->verdict != Verdict::match)
                failing.push_back(p.result->program + " " + p.cell);
        if (s.result->empty)
            failing = {"nothing handed in"};
        else if (missing > 0)
            failing.push_back(std::to_string(missing) + " missing");
        const std::string total = padded(std::to_string(s.matching) + of, 7);
        const std::string points =
            s.scored ? padded(score_cell(s.score) + (s.score.passed       ? " passed"
                                                     : s.score.incomplete ? " incomplete"
                                                                          : ""),
                              16)
                     : "";
        text += wrapped(padded(readable(shown_name(*s.result)), c.first) + total + points,
                        failing.empty() ? std::vector<std::string>{"-"} : failing, ", ",
                        c.first + 7 + points.size());
    }
    std::vector<std::string> counts;
    for (std::size_t i = 0; i < result.programs.size(); i++)
        counts.push_back(result.programs[i] + " " + std::to_string(model.totals.passing[i]) +
                         passes_not_graded(model.totals.submissions, model.totals.graded[i]));
    return text + wrapped("passing, of " + std::to_string(model.totals.submissions) + ": ", counts,
                          ", ", 2);
}

// What each cell stands for, and the most common reasons the class fails.
std::string legend_lines(const Totals& totals)
{
    std::vector<std::string> cells;
    // The checker's own failure is told where it happened alone.
    for (const VerdictInfo& v : kVerdicts)
        if (v.code != Verdict::incomplete || totals.not_graded > 0)
            cells.push_back(std::string(v.cell) + " " + v.legend);
    if (totals.nothing_handed_in)
        cells.push_back(std::string(kNothingCell) + " nothing handed in");
    std::string text = wrapped("cells: ", cells, "; ", 2);
    std::vector<std::string> reasons;
    for (const Common& common : totals.most_common)
        reasons.push_back(common.name + " (" + std::to_string(common.count) +
                          (common.programs ? (common.count == 1 ? " program)" : " programs)")
                                           : (common.count == 1 ? " case)" : " cases)")));
    if (!reasons.empty())
        text += wrapped("most common: ", reasons, ", ", 2);
    return text;
}

// The sources that submissions share, under each likeness a line for each program and group,
// the first groups of each likeness.
std::string identical_lines(const CheckResult& result)
{
    const std::vector<Identical>& identical = result.identical;
    if (identical.empty())
        return "";
    // Each submission as the class's summary shows it: a course site's by its student.
    std::map<std::string, std::string> shown;
    for (const SubmissionResult& s : result.submissions)
        shown.emplace(s.name, shown_name(s));
    constexpr std::size_t kGroups = 20;
    std::string text = "identical sources:\n";
    for (const AlikeInfo& alike : kAlike)
    {
        std::size_t groups = 0;
        for (const Identical& same : identical)
        {
            if (same.alike != alike.code || groups++ >= kGroups)
                continue;
            if (groups == 1)
                text += std::string("  ") + alike_words(alike.code) + ":\n";
            std::vector<std::string> names;
            for (const std::string& name : same.submissions)
            {
                const auto at = shown.find(name);
                names.push_back(readable(at == shown.end() ? name : at->second));
            }
            text += wrapped("    " + same.program + ": ", names, ", ", 6);
        }
        if (groups > kGroups)
            text += "    and " + std::to_string(groups - kGroups) +
                    (groups - kGroups == 1 ? " more group" : " more groups") +
                    " (the JSON lists them all)\n";
    }
    return text;
}

// The summary of a class: a grid of submissions by programs where it fits a terminal, else
// a line per submission with what does not match; how many pass each program; the most common
// reasons; and the sources that submissions share.
std::string class_summary(const CheckResult& result, const ReportModel& model)
{
    const Totals& totals = model.totals;
    std::string text = "\nSummary of " + std::to_string(totals.submissions) + " submission" +
                       (totals.submissions == 1 ? "" : "s") + ", " +
                       std::to_string(totals.programs) + " program" +
                       (totals.programs == 1 ? "" : "s") + "\n";
    const Columns columns = columns_of(result);
    text += columns.width <= kColumns ? summary_grid(result, model, columns)
                                      : summary_list(result, model, columns);
    text += legend_lines(totals) + identical_lines(result);
    text += tests_line(totals.tests) + std::to_string(totals.matching) + " of " +
            std::to_string(totals.submissions * totals.programs) + " programs match in all\n";
    if (result.graded)
        text += pass_mark_words(totals.passed, totals.submissions, totals.incomplete) + "\n";
    return text;
}

// The cases the checker could not carry out, last, where the teacher reads what to do.
std::string checker_failed_lines(const Totals& totals)
{
    if (totals.not_graded == 0)
        return "";
    std::vector<std::string> words;
    std::istringstream said(checker_failed_line(totals.not_graded, totals.not_graded_in.size()));
    for (std::string word; said >> word;)
        words.push_back(word);
    std::vector<std::string> names;
    for (const SubmissionResult* s : totals.not_graded_in)
        names.push_back(readable(shown_name(*s)));
    return "\n" + wrapped("", words, " ", 2) + wrapped("  ", names, ", ", 2);
}

// What this run leaves open comes first, before any verdict: the lines on weaker bounds, and a
// blank line after them.
std::string weaker_lines(const CheckResult& result)
{
    std::string text;
    for (const std::string& line : result.weaker)
        text += printable(line) + "\n";
    return result.weaker.empty() ? text : text + "\n";
}

} // namespace

std::string differ(std::size_t failed, std::size_t of)
{
    return std::to_string(failed) + " of " + std::to_string(of) +
           (failed == 1 ? " differs" : " differ");
}

std::string tests_words(const Tally& t)
{
    return std::to_string(t.tests) + (t.tests == 1 ? " test: " : " tests: ") +
           std::to_string(t.passed) + " pass, " + std::to_string(t.failures) + " fail, " +
           std::to_string(t.errors) + " end in an error, " + std::to_string(t.skipped) +
           " skipped (beyond the exercise)";
}

std::string text_report(const CheckResult& result, const ReportStyle& style)
{
    std::string text = weaker_lines(result);
    const std::size_t count = result.submissions.size();
    text += "Checking " + readable(result.folder) +
            (result.is_class
                 ? ", a class of " + std::to_string(count) + " submission" + (count == 1 ? "" : "s")
                 : "") +
            "\n";
    if (result.graded)
        for (const std::string& line : grading_lines(result.grading, false))
            text += readable(line) + "\n";
    else if (result.open_skipped)
        text += "the cases beyond the exercise are not run (--open skip)\n";
    for (const std::string& warning : result.warnings)
        text += "warning: " + readable(warning) + "\n";
    for (const NotGraded& n : result.skipped)
        text += "skipped: " + readable(n.path) + " (" + readable(n.why) + ")\n";
    if (result.is_class && result.submissions.empty())
        text += result.shards > 0
                    ? "\nno submission falls in part " + std::to_string(result.shard) + " of " +
                          std::to_string(result.shards) + "\n"
                    : "\nno submission in it\n";
    else if (result.shards > 0)
        text += "part " + std::to_string(result.shard) + " of " + std::to_string(result.shards) +
                " (check-exercises merge puts the parts together)\n";
    const ReportModel model = report_model(result);
    for (const SubmissionModel& s : model.submissions)
        text += "\n" + submission_text(result, s, style, result.is_class);
    if (result.is_class && !result.submissions.empty())
        text += class_summary(result, model);
    return text + checker_failed_lines(model.totals);
}

std::string submission_report(const CheckResult& result, std::size_t index,
                              const ReportStyle& style)
{
    return submission_text(result, submission_model(result.submissions.at(index), result), style,
                           false);
}

std::string feedback_report(const CheckResult& result, std::size_t index, const ReportStyle& style)
{
    ReportStyle theirs = style;
    theirs.student = true;
    std::string text = "Results for " + readable(shown_name(result.submissions.at(index))) + "\n";
    if (result.graded)
        for (const std::string& line : grading_lines(result.grading, true))
            text += readable(line) + "\n";
    return text + "\n" + submission_report(result, index, theirs);
}

#include "html.hpp"

#include "compare.hpp"
#include "escape.hpp"
#include "hidden_cases.hpp"
#include "report.hpp"
#include "report_model.hpp"
#include "wording.hpp"

#include <cstdio>
#include <map>
#include <vector>

namespace
{

// The page reads without a script: the cases open and close as <details>, the grid scrolls
// sideways in its own box, and each cell says in its title what it stands for.
constexpr const char* kStyle = R"(
body{font:14px/1.45 system-ui,sans-serif;margin:1.5em;color:#222;background:#fff}
h1{font-size:1.4em;margin:0 0 .3em}
h2{font-size:1.2em;border-bottom:2px solid #ccc;margin:2em 0 .5em}
h3{font-size:1em;font-weight:normal;margin:.7em 0 .2em}
h4{font-size:.9em;margin:.8em 0 .2em 1.2em}
h5.alike{font-size:.85em;font-weight:normal;margin:.3em 0 .1em 2.2em}
ul.identical{margin-left:2.2em}
code,pre{font-family:ui-monospace,Menlo,Consolas,monospace;font-size:12.5px}
pre{margin:0;white-space:pre-wrap;overflow-wrap:anywhere}
ul{margin:.2em 0;padding-left:1.4em}
.quiet,.time{color:#666}
.warnings li{color:#8a4b00}
.scroll{overflow-x:auto;width:fit-content;max-width:100%;border:1px solid #ddd;margin:1em 0 .4em}
table.grid{border-collapse:collapse;font-size:11px}
.grid th,.grid td{border:1px solid #ddd;padding:0;text-align:center;white-space:nowrap}
.grid th.program{vertical-align:bottom;height:13em;font-weight:normal}
.grid th.program span{writing-mode:vertical-rl;transform:rotate(180deg);white-space:nowrap;
 padding:.4em 0}
.grid th.name{position:sticky;left:0;z-index:1;background:#fff;text-align:left;padding:0 .5em;
 white-space:nowrap;max-width:16em;overflow:hidden;text-overflow:ellipsis}
.grid td a{display:block;min-width:2em;padding:.3em .1em;color:inherit;text-decoration:none}
.grid td.total,.grid td.count{padding:.3em .4em;font-weight:bold}
.grid td.passed,p.points.passed{color:#176b2c}.grid td.not-passed,p.points.not-passed{color:#a61b1b}
.cell,.verdict{background:#f4bcb8}
.cell.match,.verdict.match{background:#bfe8c1}
.cell.partial{background:#ffdf80}
.cell.missing,.verdict.missing{background:#e6e6e6;color:#666}
.verdict{padding:0 .35em;border-radius:3px}
.program{margin-left:.2em}
.program.missing h3{font-size:.9em;color:#555;margin:.15em 0}
.input{display:flex;gap:.6em;align-items:baseline;margin:.4em 0}
.input pre{flex:1}
details.case{border:1px solid #ddd;border-radius:4px;margin:.4em 0 .4em 1.2em;padding:.3em .7em}
details.case summary{cursor:pointer}
.case .name{font-weight:bold}
.reason{font-size:.85em;color:#555;border:1px solid #ccc;border-radius:3px;padding:0 .3em}
.outputs{display:grid;grid-template-columns:1fr 1fr;gap:.8em;margin:.4em 0}
.outputs h5{font-size:.85em;margin:0 0 .2em;color:#555}
pre.bytes{background:#f6f6f6;border:1px solid #e2e2e2;padding:.3em .5em}
pre.out{max-height:32em;overflow:auto}
pre.out::after{content:"<end>";color:#999}
mark{background:#ffb74d;color:inherit}
mark:empty{display:inline-block;width:2px;height:1.1em;background:#d32f2f;vertical-align:text-bottom}
.none{color:#888;font-style:italic}
.weaker{border:2px solid #d32f2f;background:#fdecea;border-radius:4px;padding:0 .7em;margin:0 0 1em}
.weaker p{margin:.4em 0}
.same{margin:.3em 0}
p.case.hidden,p.case.checker{margin:.4em 0 .4em 1.2em;padding:.3em .7em;border:1px dashed #ccc;border-radius:4px}
)";

// Text fit for HTML, in an element or in an attribute's value. What comes in has been made
// readable first, so that no control, mark of direction or invisible character reaches the page.
std::string html(const std::string& text)
{
    return markup(text);
}

// A name from outside (a submission's, a case's, a file's), as every report writes it.
std::string name(const std::string& text)
{
    return html(readable(text));
}

// A line of our own (a summary, a detail line, a compiler line), as the text report writes it.
std::string line(const std::string& text)
{
    return html(printable(text));
}

std::string id_of(std::size_t submission, const std::string& program)
{
    return html("s" + std::to_string(submission) + (program.empty() ? "" : "-" + program));
}

std::string plural(std::size_t count, const std::string& what)
{
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// Bytes with every one of them visible, as escaped() shows them, and a line break after each
// \n; those in [from, to) are marked.
std::string bytes_shown(const std::string& bytes, std::size_t size,
                        std::size_t from = std::string::npos, std::size_t to = std::string::npos)
{
    std::string out;
    for (std::size_t i = 0; i <= bytes.size(); i++)
    {
        if (i == from)
            out += "<mark>";
        if (i == to)
            out += "</mark>";
        if (i == bytes.size())
            break;
        out += html(escaped(bytes.substr(i, 1)));
        if (bytes[i] == '\n')
            out += '\n';
    }
    if (size == 0)
        out += "<span class=\"none\">(empty)</span>";
    else if (size > bytes.size())
        out += "<span class=\"none\">... (" + plural(size, "byte") + " in all)</span>";
    return out;
}

// A case by its name, a hidden one marked so for the teacher.
std::string case_name(const CaseResult& c)
{
    return "<span class=\"name\">" + name(c.name) + "</span>" + (c.hidden ? " (hidden)" : "");
}

// A hidden case as its student reads of it: by its name, and nothing more.
std::string hidden_case(const CaseResult& c)
{
    return "hidden case <span class=\"name\">" + name(c.name) + "</span>";
}

// The other cases that show a difference: by name and input; a hidden one, for the student, by
// name alone.
std::string same_list(const DifferenceGroup& group, bool student)
{
    std::string text = "<p class=\"same\">the same difference in:</p><ul class=\"same\">";
    for (const CaseResult* other : group.same)
        text += student && other->hidden ? "<li>" + hidden_case(*other) + "</li>"
                                         : "<li>" + case_name(*other) + " (input <code>" +
                                               html(escaped(other->input, 60)) + "</code>)</li>";
    return text + "</ul>\n";
}

// The cases whose outputs first differ as the case shown does, by name.
std::string alike_list(const DifferenceGroup& group, bool student)
{
    std::string names;
    for (const CaseResult* other : group.alike)
        names += (names.empty() ? "" : ", ") +
                 (student && other->hidden ? hidden_case(*other) : case_name(*other));
    return "<p class=\"same\">" + differ_the_same_way(group.alike.size()) + names + "</p>\n";
}

// A difference shown once: its first case in full, and the other cases that show it by name.
std::string case_block(const DifferenceGroup& group, bool open, bool student)
{
    const CaseResult& c = *group.shown;
    if (student && c.reason == Reason::checker)
        return "<p class=\"case checker\">" + (c.hidden ? hidden_case(c) : case_name(c)) + ": " +
               html(checker_failed_for_student()) + "</p>\n";
    if (student && c.hidden)
        return "<p class=\"case hidden\">" + hidden_case(c) + ": " + line(hidden_outcome(c)) +
               "</p>\n";
    char took[32];
    std::snprintf(took, sizeof took, "%.2f s", c.seconds);
    std::string text = std::string("<details class=\"case\"") + (open ? " open" : "") +
                       "><summary>" + case_name(c) + ": " + line(c.summary) +
                       " <span class=\"reason\">" + html(name_of(c.reason)) +
                       "</span> <span class=\"time\">" + took + "</span></summary>\n";
    if (!c.note.empty())
        text += "<p class=\"note\">note: " + line(c.note) + "</p>\n";
    // What a terminal dialogue was given is typed at its prompts, not piped.
    text += std::string("<div class=\"input\"><span>") + input_label(c) +
            "</span><pre class=\"bytes\">" + bytes_shown(c.input, c.input.size()) +
            "</pre></div>\n";
    if (c.compared)
    {
        const Marked& m = group.marked;
        text += "<div class=\"outputs\"><div><h5>expected, " + plural(c.expected_size, "byte") +
                "</h5><pre class=\"bytes out\">" +
                bytes_shown(c.expected, c.expected_size, m.from, m.expected_to) +
                "</pre></div><div><h5>actual, " + plural(c.actual_size, "byte") +
                "</h5><pre class=\"bytes out\">" +
                bytes_shown(c.actual, c.actual_size, m.from, m.actual_to) + "</pre></div></div>\n";
    }
    // The detail lines that say what the page shows in a form of its own (the input, and the two
    // outputs where they were compared) are left out.
    std::string details;
    for (std::size_t i = c.lines_of_fields(); i < c.detail.size(); i++)
        details += "<li>" + line(c.detail[i]) + "</li>";
    if (!details.empty())
        text += "<ul class=\"detail\">" + details + "</ul>\n";
    if (!group.same.empty())
        text += same_list(group, student);
    if (!group.alike.empty())
        text += alike_list(group, student);
    return text + "</details>\n";
}

// The failing cases that count, or those that do not: one block for each difference. The first
// block that counts is open. The student's page leads each difference with a case not hidden.
std::string case_blocks(const FailingCases& all, bool counted, bool student)
{
    const FailingCases failing = student ? as_handed_back(all) : all;
    std::string text;
    for (const DifferenceGroup& group : failing.groups)
        text += case_block(group, counted && text.empty(), student);
    return text;
}

// How a program of a submission fared, in the words of the text report's line.
std::string program_line(const ProgramModel& m, bool student)
{
    const ProgramResult& p = *m.result;
    std::string text = "<b>" + html(p.program) + "</b>: <span class=\"verdict " +
                       html(name_of(p.verdict)) + "\">" + html(name_of(p.verdict)) + "</span>";
    if (!m.ran && student && p.code == Unrun::checker)
        text += ": " + html(checker_failed_for_student());
    else if (!m.ran)
        text += ": " + name(p.why);
    else
        text += ", " + std::to_string(m.passed) + " of " + std::to_string(m.counted) +
                " cases match" + html(not_graded_words(m.not_graded));
    if (m.shows_found)
        text +=
            std::string(m.ran ? "; graded " : "; found ") + "<code>" + name(p.found) + "</code>";
    if (m.name_differs)
        text += " as " + html(p.program) + " (the name differs)";
    if (m.open_failed > 0)
        text += "; beyond the exercise: " + differ(m.open_failed, m.open);
    if (p.shared != Shared::none)
        text += "; " + html(shared_words(p.shared));
    return text;
}

std::string program_block(const ProgramModel& m, std::size_t index, bool student)
{
    const ProgramResult& p = *m.result;
    std::string text = "<section class=\"program " + html(name_of(p.verdict)) + "\" id=\"" +
                       id_of(index, p.program) + "\"><h3>" + program_line(m, student) + "</h3>\n";
    // What a compile the checker failed on said is the checker's, not the student's.
    if (!p.compiler.empty() && !(student && p.code == Unrun::checker))
    {
        text += p.verdict == Verdict::compile_error ? "<h4>the compiler says:</h4>"
                                                    : "<h4>compiled with warnings:</h4>";
        text += "<pre class=\"bytes compiler\">";
        for (const std::string& l : p.compiler)
            text += line(l) + "\n";
        text += "</pre>\n";
    }
    text += case_blocks(m.failing, true, student);
    if (m.open_failed > 0)
        text += std::string("<h4>beyond the exercise (not counted)</h4><p class=\"quiet\">") +
                (student ? "" : "--strict counts them: ") + differ(m.open_failed, m.open) +
                "</p>\n" + case_blocks(m.open_failing, false, student);
    return text + "</section>\n";
}

// The files not graded, those of programs left out of a selection told in one line and those
// ignored in another, as the text report tells them.
std::string not_graded_list(const SubmissionModel& m)
{
    std::string items;
    for (const NotGraded* n : m.not_graded)
        items += "<li><code>" + name(n->path) + "</code>: " + name(n->why) + "</li>";
    if (m.not_selected > 0)
        items += "<li>and " + plural(m.not_selected, "file") +
                 " of programs that are not graded this time</li>";
    if (m.ignored > 0)
        items += std::string(items.empty() ? "<li>" : "<li>and ") + html(ignored_count(m.ignored)) +
                 "</li>";
    return items.empty() ? "" : "<h4>not graded</h4><ul class=\"not-graded\">" + items + "</ul>\n";
}

std::string submission_section(const SubmissionModel& m, std::size_t index, bool student)
{
    const SubmissionResult& s = *m.result;
    std::string text = "<section class=\"submission\" id=\"" + id_of(index, "") + "\"><h2>" +
                       name(shown_name(s)) + "</h2>\n";
    for (const std::string& line : provenance_lines(s))
        text += "<p class=\"quiet\">" + name(line) + "</p>\n";
    if (s.empty)
        return text + "<p>nothing handed in</p>\n</section>\n";
    text += "<p>" + std::to_string(m.matching) + " of " + std::to_string(m.programs.size()) +
            " programs match; " + tests_words(m.tests) + "</p>\n";
    if (m.scored)
    {
        std::string each;
        for (const std::string& p : program_points(m.score, s))
            each += (each.empty() ? "" : ", ") + html(p);
        text += "<p class=\"points " + std::string(m.score.passed ? "passed" : "not-passed") +
                "\">" + html(points_line(m.score, *m.grading)) +
                "<br><span class=\"quiet\">by "
                "program: " +
                each + "</span></p>\n";
    }
    for (const ProgramModel& p : m.programs)
        text += program_block(p, index, student);
    return text + not_graded_list(m) + "</section>\n";
}

// A cell of the grid: the text report's table cell, coloured by the verdict, leading to the
// program's block.
std::string grid_cell(const SubmissionResult& s, std::size_t index, const std::string& program,
                      const ProgramModel* p)
{
    const Verdict verdict = p != nullptr ? p->result->verdict : Verdict::missing;
    const std::string shown = p != nullptr ? p->cell : info(Verdict::missing).cell;
    const bool partial = p != nullptr && p->partial;
    // An empty submission has no program blocks: its cells lead to the submission.
    const std::string target = id_of(index, s.empty || p == nullptr ? "" : program);
    return std::string("<td class=\"cell ") + name_of(verdict) + (partial ? " partial" : "") +
           "\"><a href=\"#" + target + "\" title=\"" + name(shown_name(s)) + ", " + html(program) +
           ": " + (s.empty ? "nothing handed in" : name_of(verdict)) + "\">" + html(shown) +
           "</a></td>";
}

// The sources that submissions share, under each likeness a line for each program and group,
// each submission leading to the program's block in it.
std::string identical_sources(const CheckResult& result)
{
    std::map<std::string, std::size_t> index_of;
    for (std::size_t i = 0; i < result.submissions.size(); i++)
        index_of.emplace(result.submissions[i].name, i);
    const auto link = [&](const std::string& submission, const std::string& program)
    {
        const auto at = index_of.find(submission);
        if (at == index_of.end())
            return name(submission);
        return "<a href=\"#" + id_of(at->second, program) + "\">" +
               name(shown_name(result.submissions[at->second])) + "</a>";
    };
    std::string text;
    for (const AlikeInfo& alike : kAlike)
    {
        std::string items;
        for (const Identical& same : result.identical)
        {
            if (same.alike != alike.code)
                continue;
            items += "<li>" + html(same.program) + ": ";
            for (std::size_t i = 0; i < same.submissions.size(); i++)
                items += (i == 0 ? "" : ", ") + link(same.submissions[i], same.program);
            items += "</li>";
        }
        if (!items.empty())
            text += std::string("<h5 class=\"alike\">") + alike_words(alike.code) +
                    "</h5><ul class=\"identical\">" + items + "</ul>\n";
    }
    return text.empty() ? "" : "<h4>identical sources</h4>\n" + text;
}

// The grid of submissions by programs, with the total of each row and of each column.
std::string grid_table(const CheckResult& result, const ReportModel& model)
{
    const Totals& totals = model.totals;
    std::string text = "<div class=\"scroll\"><table "
                       "class=\"grid\">\n<thead><tr><th class=\"name\">submission</th>";
    for (const std::string& program : result.programs)
        text += "<th class=\"program\" title=\"" + html(program) + "\"><span>" + html(program) +
                "</span></th>";
    text += "<th class=\"program\"><span>total</span></th>";
    if (result.graded)
        text += "<th class=\"program\"><span>points</span></th><th "
                "class=\"program\"><span>passed</span></th>";
    text += "</tr></thead>\n<tbody>\n";
    for (std::size_t i = 0; i < model.submissions.size(); i++)
    {
        const SubmissionModel& s = model.submissions[i];
        text += "<tr><th class=\"name\"><a href=\"#" + id_of(i, "") + "\">" +
                name(shown_name(*s.result)) + "</a></th>";
        for (std::size_t p = 0; p < result.programs.size(); p++)
            text += grid_cell(*s.result, i, result.programs[p], model.cell(i, p));
        text += "<td class=\"total\">" + std::to_string(s.matching) + "/" +
                std::to_string(totals.programs) + "</td>";
        if (s.scored)
            text += "<td class=\"total\">" + points_text(s.score.points) + "/" +
                    points_text(s.score.most) + "</td><td class=\"total " +
                    (s.score.passed ? "passed\">" : "not-passed\">") + passed_word(s.score) +
                    "</td>";
        text += "</tr>\n";
    }
    text += "</tbody>\n<tfoot><tr><th class=\"name\">passing, of " +
            std::to_string(totals.submissions) + "</th>";
    for (std::size_t i = 0; i < totals.passing.size(); i++)
        text += "<td class=\"count\">" + std::to_string(totals.passing[i]) +
                html(passes_not_graded(totals.submissions, totals.graded[i])) + "</td>";
    text += "<td class=\"total\">" + std::to_string(totals.matching) + "/" +
            std::to_string(totals.programs * totals.submissions) + "</td>";
    if (result.graded)
        text +=
            "<td></td><td class=\"count\">" + std::to_string(totals.passed) +
            html(passes_not_graded(totals.submissions, totals.submissions - totals.incomplete)) +
            "</td>";
    return text + "</tr></tfoot>\n</table></div>\n";
}

// The summary of a class: the grid, what its cells stand for, the sources that submissions
// share, and the totals.
std::string class_summary(const CheckResult& result, const ReportModel& model)
{
    const Totals& totals = model.totals;
    std::string text = "<section class=\"summary\">" + grid_table(result, model);
    std::string legend;
    // The checker's own failure is told where it happened alone.
    for (const VerdictInfo& v : kVerdicts)
        if (v.code != Verdict::incomplete || totals.not_graded > 0)
            legend += std::string(legend.empty() ? "" : "; ") + v.cell + ": " + v.legend;
    if (totals.nothing_handed_in)
        legend += std::string("; ") + kNothingCell + ": nothing handed in";
    text += "<p class=\"quiet\">" + html(legend) + "</p>\n";
    text += identical_sources(result) + "<p>" + tests_words(totals.tests) + "; " +
            std::to_string(totals.matching) + " of " +
            std::to_string(totals.programs * totals.submissions) + " programs match in all";
    if (result.graded)
        text += "; " + html(pass_mark_words(totals.passed, totals.submissions, totals.incomplete));
    return text + "</p>\n</section>\n";
}

// The page's head and header: for the teacher, the lines on weaker bounds first (they are about
// the machine, not the cases), the folder checked, and what concerns the whole class; for the
// student of one submission, only what is theirs: the submission, the programs graded and how
// the cases beyond the exercise count.
std::string page_top(const CheckResult& result, const std::string& folder,
                     std::optional<std::size_t> only)
{
    const std::string title = only ? "Results for " + name(shown_name(result.submissions.at(*only)))
                                   : "Checking " + name(folder);
    std::string text = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>check-exercises: " +
                       (only ? title : name(folder)) + "</title>\n<style>" + kStyle +
                       "</style>\n</head>\n<body>\n<header>\n";
    if (!only && !result.weaker.empty())
    {
        text += "<div class=\"weaker\">";
        for (const std::string& l : result.weaker)
            text += "<p>" + line(l) + "</p>";
        text += "</div>\n";
    }
    text += "<h1>" + title +
            (result.is_class && !only
                 ? ", a class of " + plural(result.submissions.size(), "submission")
                 : "") +
            "</h1>\n";
    std::string programs;
    for (const std::string& program : result.programs)
        programs += (programs.empty() ? "" : ", ") + html(program);
    if (result.graded)
        for (const std::string& l : grading_lines(result.grading, only.has_value()))
            text += "<p class=\"grading\">" + line(l) + "</p>\n";
    text += "<details class=\"programs\"><summary>" + plural(result.programs.size(), "program") +
            " graded</summary><p>" + programs + "</p></details>\n";
    const bool skipped = result.graded && result.grading.open_skipped;
    if (only)
        return text + (result.strict ? "<p>every case counts, those beyond the exercise too</p>\n"
                       : skipped     ? ""
                                     : "<p>the cases beyond the exercise are shown but not "
                                       "counted</p>\n");
    if (result.strict)
        text += "<p>strict: every case counts, those beyond the exercise too</p>\n";
    else if (!skipped)
        text += "<p>the cases beyond the exercise are shown but not counted (--strict counts "
                "them)</p>\n";
    std::string warnings;
    for (const std::string& warning : result.warnings)
        warnings += "<li>warning: " + name(warning) + "</li>";
    for (const NotGraded& n : result.skipped)
        warnings += "<li>skipped: <code>" + name(n.path) + "</code> (" + name(n.why) + ")</li>";
    return warnings.empty() ? text : text + "<ul class=\"warnings\">" + warnings + "</ul>\n";
}

} // namespace

std::string html_page(const CheckResult& result, const std::string& folder,
                      std::optional<std::size_t> only)
{
    std::string text = page_top(result, folder, only) + "</header>\n";
    if (only)
        return text +
               submission_section(submission_model(result.submissions.at(*only), result), *only,
                                  true) +
               "</body>\n</html>\n";
    const std::size_t count = result.submissions.size();
    const ReportModel model = report_model(result);
    if (result.is_class && count == 0)
        text += "<p>no submission in it</p>\n";
    if (result.is_class && count > 0)
        text += class_summary(result, model);
    if (model.totals.not_graded > 0)
    {
        std::string names;
        for (const SubmissionResult* s : model.totals.not_graded_in)
            names += (names.empty() ? " " : ", ") + name(shown_name(*s));
        text +=
            "<p class=\"checker-failed\">" +
            html(checker_failed_line(model.totals.not_graded, model.totals.not_graded_in.size())) +
            names + "</p>\n";
    }
    for (std::size_t i = 0; i < count; i++)
        text += submission_section(model.submissions[i], i, false);
    return text + "</body>\n</html>\n";
}

#include "html.hpp"

#include "compare.hpp"
#include "escape.hpp"
#include "report.hpp"
#include "wording.hpp"

#include <algorithm>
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

// Where two outputs differ, in each: from the first byte that differs to the end of what is
// left once the bytes they share at their end are taken away, as the case's difference is
// made. Where either output was cut, its end is not known, and the rest of both differs.
struct Marked
{
    std::size_t from = 0;
    std::size_t expected_to = 0;
    std::size_t actual_to = 0;
};

Marked marked(const CaseResult& c)
{
    const std::string& e = c.expected;
    const std::string& a = c.actual;
    const bool whole = e.size() == c.expected_size && a.size() == c.actual_size;
    if (!whole)
        return {std::min({c.differs_at, e.size(), a.size()}), e.size(), a.size()};
    const std::size_t from = std::min({c.differs_at, e.size(), a.size()});
    const std::size_t shorter = std::min(e.size(), a.size()) - from;
    std::size_t end = 0;
    while (end < shorter && e[e.size() - 1 - end] == a[a.size() - 1 - end])
        end++;
    return {from, e.size() - end, a.size() - end};
}

std::string case_block(const CaseResult& c, bool open, const std::vector<const CaseResult*>& same)
{
    char took[32];
    std::snprintf(took, sizeof took, "%.2f s", c.seconds);
    std::string text = std::string("<details class=\"case\"") + (open ? " open" : "") +
                       "><summary><span class=\"name\">" + name(c.name) +
                       "</span>: " + line(c.summary) + " <span class=\"reason\">" +
                       html(name_of(c.reason)) + "</span> <span class=\"time\">" + took +
                       "</span></summary>\n";
    if (!c.note.empty())
        text += "<p class=\"note\">note: " + line(c.note) + "</p>\n";
    // What a terminal dialogue was given is typed at its prompts, not piped.
    text += std::string("<div class=\"input\"><span>") + input_label(c) +
            "</span><pre class=\"bytes\">" + bytes_shown(c.input, c.input.size()) +
            "</pre></div>\n";
    if (c.compared)
    {
        const Marked m = marked(c);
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
    if (!same.empty())
    {
        text += "<p class=\"same\">the same difference in:</p><ul class=\"same\">";
        for (const CaseResult* other : same)
            text += "<li><span class=\"name\">" + name(other->name) + "</span> (input <code>" +
                    html(escaped(other->input, 60)) + "</code>)</li>";
        text += "</ul>\n";
    }
    return text + "</details>\n";
}

// The failing cases that count, or those that do not: one block for each difference, its
// first case in full and the others by name. The first block that counts is open.
std::string case_blocks(const ProgramResult& p, bool counted)
{
    std::vector<std::vector<const CaseResult*>> groups;
    std::map<std::string, std::size_t> group_of;
    for (const CaseResult& c : p.cases)
    {
        if (c.passed || c.counted != counted)
            continue;
        const auto [at, added] = group_of.emplace(c.difference, groups.size());
        if (added || c.difference.empty())
            groups.push_back({&c});
        else
            groups[at->second].push_back(&c);
    }
    std::string text;
    for (const std::vector<const CaseResult*>& g : groups)
        text += case_block(*g.front(), counted && text.empty(), {g.begin() + 1, g.end()});
    return text;
}

// How a program of a submission fared, in the words of the text report's line.
std::string program_line(const ProgramResult& p)
{
    const bool ran = cases_ran(p.verdict);
    std::string text = "<b>" + html(p.program) + "</b>: <span class=\"verdict " +
                       html(name_of(p.verdict)) + "\">" + html(name_of(p.verdict)) + "</span>";
    if (!ran)
        text += ": " + name(p.why);
    else
        text += ", " + std::to_string(p.counted_passed()) + " of " + std::to_string(p.counted()) +
                " cases match";
    if (!p.found.empty() && (ran || p.name_differs))
        text += std::string(ran ? "; graded " : "; found ") + "<code>" + name(p.found) + "</code>";
    if (!p.found.empty() && p.name_differs)
        text += " as " + html(p.program) + " (the name differs)";
    const std::size_t open_failed = p.open() - p.open_passed();
    if (open_failed > 0)
        text += "; beyond the exercise: " + differ(open_failed, p.open());
    return text;
}

std::string program_block(const ProgramResult& p, std::size_t index)
{
    std::string text = "<section class=\"program " + html(name_of(p.verdict)) + "\" id=\"" +
                       id_of(index, p.program) + "\"><h3>" + program_line(p) + "</h3>\n";
    if (!p.compiler.empty())
    {
        text += p.verdict == Verdict::compile_error ? "<h4>the compiler says:</h4>"
                                                    : "<h4>compiled with warnings:</h4>";
        text += "<pre class=\"bytes compiler\">";
        for (const std::string& l : p.compiler)
            text += line(l) + "\n";
        text += "</pre>\n";
    }
    text += case_blocks(p, true);
    const std::size_t open_failed = p.open() - p.open_passed();
    if (open_failed > 0)
        text += "<h4>beyond the exercise (not counted)</h4><p class=\"quiet\">--strict counts "
                "them: " +
                differ(open_failed, p.open()) + "</p>\n" + case_blocks(p, false);
    return text + "</section>\n";
}

// The files not graded, those of programs left out of a selection told in one line, as the
// text report tells them.
std::string not_graded_list(const std::vector<NotGraded>& files)
{
    std::string items;
    std::size_t unselected = 0;
    for (const NotGraded& n : files)
        if (n.code == Unlisted::not_selected)
            unselected++;
        else
            items += "<li><code>" + name(n.path) + "</code>: " + name(n.why) + "</li>";
    if (unselected > 0)
        items += "<li>and " + plural(unselected, "file") +
                 " of programs that are not graded this time</li>";
    return items.empty() ? "" : "<h4>not graded</h4><ul class=\"not-graded\">" + items + "</ul>\n";
}

std::string submission_section(const SubmissionResult& s, std::size_t index)
{
    std::string text = "<section class=\"submission\" id=\"" + id_of(index, "") + "\"><h2>" +
                       name(s.name) + "</h2>\n";
    if (s.empty)
        return text + "<p>nothing handed in</p>\n</section>\n";
    text += "<p>" + std::to_string(s.matching()) + " of " + std::to_string(s.programs.size()) +
            " programs match; " + tests_words(tally(s.programs)) + "</p>\n";
    for (const ProgramResult& p : s.programs)
        text += program_block(p, index);
    return text + not_graded_list(s.not_graded) + "</section>\n";
}

const ProgramResult* program_of(const SubmissionResult& s, const std::string& program)
{
    const auto found = std::find_if(s.programs.begin(), s.programs.end(),
                                    [&](const ProgramResult& p) { return p.program == program; });
    return found == s.programs.end() ? nullptr : &*found;
}

// A cell of the grid: the text report's table cell, coloured by the verdict, leading to the
// program's block.
std::string grid_cell(const SubmissionResult& s, std::size_t index, const std::string& program)
{
    const ProgramResult* p = program_of(s, program);
    const Verdict verdict = p != nullptr ? p->verdict : Verdict::missing;
    const std::string shown = p != nullptr ? program_cell(*p) : "-";
    const bool partial = verdict == Verdict::differs && p->counted_passed() > 0;
    // An empty submission has no program blocks: its cells lead to the submission.
    const std::string target = id_of(index, s.empty || p == nullptr ? "" : program);
    return std::string("<td class=\"cell ") + name_of(verdict) + (partial ? " partial" : "") +
           "\"><a href=\"#" + target + "\" title=\"" + name(s.name) + ", " + html(program) + ": " +
           name_of(verdict) + "\">" + html(shown) + "</a></td>";
}

// The sources two submissions share, each leading to the program's block in both.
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
        return "<a href=\"#" + id_of(at->second, program) + "\">" + name(submission) + "</a>";
    };
    std::string items;
    for (const Identical& same : result.identical)
        items +=
            "<li>" + html(same.program) + ": " + link(same.first, same.program) + " and " +
            link(same.second, same.program) +
            (same.byte_for_byte ? " (byte for byte)" : " (the same but for comments and blanks)") +
            "</li>";
    return items.empty() ? ""
                         : "<h4>identical sources</h4><ul class=\"identical\">" + items + "</ul>\n";
}

// The summary of a class: a grid of submissions by programs, the totals of each row and of
// each column, and the sources that submissions share.
std::string class_summary(const CheckResult& result)
{
    const std::size_t count = result.submissions.size();
    std::string text = "<section class=\"summary\"><div class=\"scroll\"><table "
                       "class=\"grid\">\n<thead><tr><th class=\"name\">submission</th>";
    for (const std::string& program : result.programs)
        text += "<th class=\"program\" title=\"" + html(program) + "\"><span>" + html(program) +
                "</span></th>";
    text += "<th class=\"program\"><span>total</span></th></tr></thead>\n<tbody>\n";
    std::vector<std::size_t> passing(result.programs.size());
    std::size_t matching = 0;
    Tally every;
    for (std::size_t i = 0; i < count; i++)
    {
        const SubmissionResult& s = result.submissions[i];
        text += "<tr><th class=\"name\"><a href=\"#" + id_of(i, "") + "\">" + name(s.name) +
                "</a></th>";
        for (std::size_t p = 0; p < result.programs.size(); p++)
        {
            text += grid_cell(s, i, result.programs[p]);
            const ProgramResult* program = program_of(s, result.programs[p]);
            passing[p] += program != nullptr && program->verdict == Verdict::match ? 1 : 0;
        }
        text += "<td class=\"total\">" + std::to_string(s.matching()) + "/" +
                std::to_string(result.programs.size()) + "</td></tr>\n";
        matching += s.matching();
        every += tally(s.programs);
    }
    text +=
        "</tbody>\n<tfoot><tr><th class=\"name\">passing, of " + std::to_string(count) + "</th>";
    for (const std::size_t n : passing)
        text += "<td class=\"count\">" + std::to_string(n) + "</td>";
    text += "<td class=\"total\">" + std::to_string(matching) + "/" +
            std::to_string(result.programs.size() * count) + "</td></tr></tfoot>\n</table></div>\n";
    std::string legend;
    for (const VerdictInfo& v : kVerdicts)
        legend += std::string(legend.empty() ? "" : "; ") + v.cell + ": " + v.legend;
    text += "<p class=\"quiet\">" + html(legend) + "</p>\n";
    return text + identical_sources(result) + "<p>" + tests_words(every) + "; " +
           std::to_string(matching) + " of " + std::to_string(result.programs.size() * count) +
           " programs match in all</p>\n</section>\n";
}

} // namespace

std::string html_page(const CheckResult& result, const std::string& folder,
                      std::optional<std::size_t> only)
{
    const bool whole_class = result.is_class && !only;
    const std::size_t count = result.submissions.size();
    std::string text = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>check-exercises: " +
                       name(folder) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
    // The page of one submission of a class names it, as the text handed back with it does.
    const std::string of_whom =
        result.is_class && only ? ": " + name(result.submissions.at(*only).name) : "";
    text += "<header>\n";
    // What this run leaves open comes first, before any verdict, on every page: it is about the
    // machine, not about the cases.
    if (!result.weaker.empty())
    {
        text += "<div class=\"weaker\">";
        for (const std::string& l : result.weaker)
            text += "<p>" + line(l) + "</p>";
        text += "</div>\n";
    }
    text += "<h1>Checking " + name(folder) + of_whom +
            (whole_class ? ", a class of " + plural(count, "submission") : "") + "</h1>\n";
    std::string programs;
    for (const std::string& program : result.programs)
        programs += (programs.empty() ? "" : ", ") + html(program);
    text += "<details class=\"programs\"><summary>" + plural(result.programs.size(), "program") +
            " graded</summary><p>" + programs + "</p></details>\n";
    text += result.strict ? "<p>strict: every case counts, those beyond the exercise too</p>\n"
                          : "<p>the cases beyond the exercise are shown but not counted "
                            "(--strict counts them)</p>\n";
    // What concerns the whole class stays out of the page handed back to one student.
    if (!only)
    {
        std::string warnings;
        for (const std::string& warning : result.warnings)
            warnings += "<li>warning: " + name(warning) + "</li>";
        for (const NotGraded& n : result.skipped)
            warnings += "<li>skipped: <code>" + name(n.path) + "</code> (" + name(n.why) + ")</li>";
        if (!warnings.empty())
            text += "<ul class=\"warnings\">" + warnings + "</ul>\n";
    }
    text += "</header>\n";
    if (only)
        text += submission_section(result.submissions.at(*only), *only);
    else
    {
        if (whole_class && count == 0)
            text += "<p>no submission in it</p>\n";
        if (whole_class && count > 0)
            text += class_summary(result);
        for (std::size_t i = 0; i < count; i++)
            text += submission_section(result.submissions[i], i);
    }
    return text + "</body>\n</html>\n";
}

#include "report.hpp"

#include "compare.hpp"
#include "wording.hpp"

#include <algorithm>
#include <map>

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

// How many of the counted cases match, of how many: "9/12".
std::string counted_cases(const ProgramResult& p, const char* between)
{
    return std::to_string(p.counted_passed()) + between + std::to_string(p.counted());
}

std::string program_line(const ProgramResult& p, const ReportStyle& style)
{
    const bool ran = cases_ran(p.verdict);
    std::string line = p.program + ": " + painted(name_of(p.verdict), colour_of(p.verdict), style);
    if (!ran)
        line += ": " + readable(p.why);
    else
        line += ", " + counted_cases(p, " of ") + " cases match";
    // What was graded, or found but not graded, and as which program.
    if (!p.found.empty() && (ran || p.name_differs))
        line += std::string(ran ? "; graded " : "; found ") + readable(p.found);
    if (!p.found.empty() && p.name_differs)
        line += " as " + p.program + " (the name differs)";
    const std::size_t open_failed = p.open() - p.open_passed();
    if (open_failed > 0)
        line += "; beyond the exercise: " + differ(open_failed, p.open());
    return line;
}

// The report's lines for one failing case; in colour, the two outputs compared are made from
// the fields again, coloured from their first differing byte on.
std::string case_lines(const CaseResult& c, const ReportStyle& style)
{
    std::string text = "  " + readable(c.name) + ": " + printable(c.summary) + "\n";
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

// The failing cases of a program that do (or do not) count: each difference once in full, the
// cases that show it again listed under it by name and input; with --first, the first alone.
std::string failing_cases(const ProgramResult& p, bool counted, const ReportStyle& style)
{
    std::vector<const CaseResult*> failing;
    for (const CaseResult& c : p.cases)
        if (!c.passed && c.counted == counted)
            failing.push_back(&c);
    if (failing.empty())
        return "";
    if (style.first)
    {
        const std::size_t more = failing.size() - 1;
        return case_lines(*failing.front(), style) +
               (more == 0 ? ""
                          : "  and " + std::to_string(more) + " more failing case" +
                                (more == 1 ? "" : "s") + " (shown without --first)\n");
    }
    std::vector<std::vector<const CaseResult*>> groups;
    std::map<std::string, std::size_t> group_of;
    for (const CaseResult* c : failing)
    {
        const auto [at, added] = group_of.emplace(c->difference, groups.size());
        if (added || c->difference.empty())
            groups.push_back({c});
        else
            groups[at->second].push_back(c);
    }
    std::string text;
    for (const std::vector<const CaseResult*>& group : groups)
    {
        text += case_lines(*group.front(), style);
        if (group.size() == 1)
            continue;
        text += "    the same difference in " + std::to_string(group.size() - 1) + " more case" +
                (group.size() == 2 ? "" : "s") + ":\n";
        for (std::size_t i = 1; i < group.size(); i++)
            text += "      " + readable(group[i]->name) + ", input " +
                    printable(shown_output(group[i]->input, group[i]->input.size())) + "\n";
    }
    return text;
}

// The files of a submission that were not graded, those of programs left out of a selection
// told in one line.
std::string not_graded_lines(const std::vector<NotGraded>& files)
{
    constexpr std::size_t kListed = 50;
    std::string text;
    std::size_t listed = 0;
    std::size_t unselected = 0;
    for (const NotGraded& n : files)
    {
        if (n.code == Unlisted::not_selected)
            unselected++;
        else if (++listed <= kListed)
            text += "  " + readable(n.path) + ": " + readable(n.why) + "\n";
    }
    if (listed > kListed)
        text += "  and " + std::to_string(listed - kListed) + " more (the JSON lists them all)\n";
    if (unselected > 0)
        text += "  and " + std::to_string(unselected) + " file" + (unselected == 1 ? "" : "s") +
                " of programs that are not graded this time\n";
    return text.empty() ? "" : "not graded:\n" + text;
}

std::string tests_line(const Tally& t)
{
    return tests_words(t) + "\n";
}

// A submission's part of the report; one of a class leaves its totals to the summary.
std::string submission_text(const CheckResult& result, const SubmissionResult& s,
                            const ReportStyle& style, bool in_class)
{
    std::string text;
    if (result.is_class)
        text += "== " + readable(s.name) + " ==\n";
    if (s.empty)
        return text + "nothing handed in\n";
    for (const ProgramResult& p : s.programs)
    {
        text += program_line(p, style) + "\n";
        if (!p.compiler.empty())
        {
            text += p.verdict == Verdict::compile_error ? "  the compiler says:\n"
                                                        : "  compiled with warnings:\n";
            for (const std::string& line : p.compiler)
                text += "    " + printable(line) + "\n";
        }
        text += failing_cases(p, true, style);
        const std::size_t open_failed = p.open() - p.open_passed();
        if (open_failed > 0)
            text += "  beyond the exercise, not counted (--strict counts them): " +
                    differ(open_failed, p.open()) + "\n" + failing_cases(p, false, style);
    }
    text += not_graded_lines(s.not_graded);
    if (!in_class)
        text += tests_line(tally(s.programs));
    return text + std::to_string(s.matching()) + " of " + std::to_string(s.programs.size()) +
           " programs match\n";
}

std::string padded(const std::string& text, std::size_t width)
{
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

std::string trimmed(std::string row)
{
    while (!row.empty() && row.back() == ' ')
        row.pop_back();
    return row;
}

// Words joined into lines of at most kColumns, each line after the first indented.
std::string wrapped(const std::string& first, const std::vector<std::string>& words,
                    const std::string& between, std::size_t indent)
{
    std::string text = first;
    std::size_t line = first.size();
    for (std::size_t i = 0; i < words.size(); i++)
    {
        const std::string word = words[i] + (i + 1 < words.size() ? between : "");
        if (line > indent && line + word.size() > kColumns)
        {
            text = trimmed(text) + "\n" + std::string(indent, ' ');
            line = indent;
        }
        text += word;
        line += word.size();
    }
    return trimmed(text) + "\n";
}

// The summary of a class: a grid of submissions by programs where it fits a terminal, else
// a line per submission with what does not match; how many pass each program; the most common
// reasons; and the sources that submissions share.
std::string class_summary(const CheckResult& result)
{
    const std::vector<SubmissionResult>& all = result.submissions;
    const std::size_t programs = result.programs.size();
    std::string text = "\nSummary of " + std::to_string(all.size()) + " submission" +
                       (all.size() == 1 ? "" : "s") + ", " + std::to_string(programs) + " program" +
                       (programs == 1 ? "" : "s") + "\n";
    std::size_t first = std::string("submission").size() + 2;
    for (const SubmissionResult& s : all)
        first = std::max(first, readable(s.name).size() + 2);
    std::vector<std::size_t> widths;
    std::size_t width = first + std::string("total").size();
    for (const std::string& p : result.programs)
    {
        widths.push_back(std::max<std::size_t>(p.size(), 5) + 2);
        width += widths.back();
    }
    std::vector<std::size_t> passing(programs, 0);
    for (const SubmissionResult& s : all)
        for (std::size_t i = 0; i < s.programs.size() && i < programs; i++)
            passing[i] += s.programs[i].verdict == Verdict::match ? 1 : 0;
    const std::string of = "/" + std::to_string(programs);
    if (width <= kColumns)
    {
        std::string head = padded("submission", first);
        for (std::size_t i = 0; i < programs; i++)
            head += padded(result.programs[i], widths[i]);
        text += head + "total\n";
        for (const SubmissionResult& s : all)
        {
            std::string row = padded(readable(s.name), first);
            for (std::size_t i = 0; i < s.programs.size(); i++)
                row += padded(program_cell(s.programs[i]), widths[i]);
            text += row + std::to_string(s.matching()) + of + "\n";
        }
        std::string row = padded("passing", first);
        for (std::size_t i = 0; i < programs; i++)
            row += padded(std::to_string(passing[i]) + "/" + std::to_string(all.size()), widths[i]);
        text += trimmed(row) + "\n";
    }
    else
    {
        text += padded("submission", first) + "total   not matching\n";
        for (const SubmissionResult& s : all)
        {
            // What was handed in and does not match, by name; what was not, counted.
            std::vector<std::string> failing;
            std::size_t missing = 0;
            for (const ProgramResult& p : s.programs)
                if (p.verdict == Verdict::missing)
                    missing++;
                else if (p.verdict != Verdict::match)
                    failing.push_back(p.program + " " + program_cell(p));
            if (missing > 0)
                failing.push_back(std::to_string(missing) + " missing");
            const std::string total = padded(std::to_string(s.matching()) + of, 7);
            text +=
                wrapped(padded(readable(s.name), first) + total,
                        failing.empty() ? std::vector<std::string>{"-"} : failing, ", ", first + 7);
        }
        std::vector<std::string> counts;
        for (std::size_t i = 0; i < programs; i++)
            counts.push_back(result.programs[i] + " " + std::to_string(passing[i]));
        text += wrapped("passing, of " + std::to_string(all.size()) + ": ", counts, ", ", 2);
    }
    std::vector<std::string> cells;
    for (const VerdictInfo& v : kVerdicts)
        cells.push_back(std::string(v.cell) + " " + v.legend);
    text += wrapped("cells: ", cells, "; ", 2);
    // The reasons of the failing cases, and the verdicts of the programs that ran no case.
    std::map<std::string, std::size_t> cases;
    std::map<std::string, std::size_t> verdicts;
    for (const SubmissionResult& s : all)
        for (const ProgramResult& p : s.programs)
        {
            if (!cases_ran(p.verdict))
                verdicts[name_of(p.verdict)]++;
            for (const CaseResult& c : p.cases)
                if (!c.passed && c.counted)
                    cases[name_of(c.reason)]++;
        }
    std::vector<std::pair<std::size_t, std::string>> common;
    for (const auto& [reason, n] : cases)
        common.push_back({n, reason + " (" + std::to_string(n) + (n == 1 ? " case)" : " cases)")});
    for (const auto& [verdict, n] : verdicts)
        common.push_back(
            {n, verdict + " (" + std::to_string(n) + (n == 1 ? " program)" : " programs)")});
    std::stable_sort(common.begin(), common.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> reasons;
    for (std::size_t i = 0; i < common.size() && i < 5; i++)
        reasons.push_back(common[i].second);
    if (!reasons.empty())
        text += wrapped("most common: ", reasons, ", ", 2);
    if (!result.identical.empty())
    {
        constexpr std::size_t kPairs = 20;
        text += "identical sources:\n";
        for (std::size_t i = 0; i < result.identical.size() && i < kPairs; i++)
        {
            const Identical& same = result.identical[i];
            text += "  " + same.program + ": " + readable(same.first) + " and " +
                    readable(same.second) +
                    (same.byte_for_byte ? " (byte for byte)\n"
                                        : " (the same but for comments and blanks)\n");
        }
        if (result.identical.size() > kPairs)
            text += "  and " + std::to_string(result.identical.size() - kPairs) +
                    " more pairs (the JSON lists them all)\n";
    }
    std::size_t matching = 0;
    Tally every;
    for (const SubmissionResult& s : all)
    {
        matching += s.matching();
        every += tally(s.programs);
    }
    return text + tests_line(every) + std::to_string(matching) + " of " +
           std::to_string(all.size() * programs) + " programs match in all\n";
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

std::string program_cell(const ProgramResult& p)
{
    return p.verdict == Verdict::differs ? counted_cases(p, "/") : info(p.verdict).cell;
}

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
    for (const SubmissionResult& s : result.submissions)
        text += "\n" + submission_text(result, s, style, result.is_class);
    if (result.is_class && !result.submissions.empty())
        text += class_summary(result);
    return text;
}

std::string submission_report(const CheckResult& result, std::size_t index,
                              const ReportStyle& style)
{
    return submission_text(result, result.submissions.at(index), style, false);
}

std::string feedback_report(const CheckResult& result, std::size_t index, const ReportStyle& style)
{
    return weaker_lines(result) + "Checking " + readable(result.folder) +
           (result.is_class ? ": " + readable(result.submissions.at(index).name) : "") + "\n\n" +
           submission_report(result, index, style);
}

#include "report.hpp"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace
{

// The length of the well-formed UTF-8 sequence (RFC 3629) that starts at `at`, or 0 where none
// does: no overlong form, no surrogate, nothing above U+10FFFF.
std::size_t utf8_length(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    // The range of the second byte narrows where the first alone would allow an overlong form
    // (E0, F0), a surrogate (ED) or a code point above U+10FFFF (F4).
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : low;
        high = lead == 0xed ? 0x9f : high;
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        low = lead == 0xf0 ? 0x90 : low;
        high = lead == 0xf4 ? 0x8f : high;
    }
    if (length == 0 || at + length > text.size() || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; i++)
        if ((byte(i) & 0xc0) != 0x80)
            return 0;
    return length;
}

// The code point of the well-formed sequence of `length` bytes at `at`.
char32_t code_point(const std::string& text, std::size_t at, std::size_t length)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    char32_t point = length == 1   ? lead
                     : length == 2 ? lead & 0x1f
                     : length == 3 ? lead & 0x0f
                                   : lead & 0x07;
    for (std::size_t i = 1; i < length; i++)
        point = (point << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3f);
    return point;
}

// Whether a character may stand as it is in a report: not a control (C0, DEL, C1), not a
// noncharacter, and not a bidi embedding, override or isolate, which could make a name look
// like another one.
bool shown_as_is(char32_t point)
{
    const bool control = point < 0x20 || (point >= 0x7f && point <= 0x9f);
    const bool noncharacter = (point >= 0xfdd0 && point <= 0xfdef) || (point & 0xfffe) == 0xfffe;
    const bool bidi = (point >= 0x202a && point <= 0x202e) || (point >= 0x2066 && point <= 0x2069);
    return !control && !noncharacter && !bidi;
}

// The text with every byte of a character that may not stand as it is, and every byte outside
// well-formed UTF-8, written as \xNN; with `double_backslash`, a backslash is written as \\ so
// that the escapes can be told from the text.
std::string escape_unshown(const std::string& text, bool double_backslash)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();)
    {
        const std::size_t length = utf8_length(text, i);
        if (length > 0 && shown_as_is(code_point(text, i, length)))
        {
            if (text[i] == '\\' && double_backslash)
                out += "\\\\";
            else
                out.append(text, i, length);
            i += length;
            continue;
        }
        // Every byte of a character that may not stand; a byte outside UTF-8 alone.
        for (const std::size_t end = i + std::max<std::size_t>(length, 1); i < end; i++)
        {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(text[i]));
            out += code;
        }
    }
    return out;
}

// A line of our own (a summary, a detail line, a compiler line) fit for any report: as
// readable(), but with its backslashes kept, for the escapes written in it already stand.
std::string printable(const std::string& line)
{
    return escape_unshown(line, false);
}

// How many of the counted cases match, of how many: "9/12".
std::string counted_cases(const ProgramResult& p, const char* between)
{
    return std::to_string(p.counted_passed()) + between + std::to_string(p.counted());
}

std::string program_line(const ProgramResult& p)
{
    const bool ran = p.verdict == Verdict::match || p.verdict == Verdict::differs;
    std::string line = p.program + ": " + name_of(p.verdict);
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
        line += "; beyond the exercise: " + std::to_string(open_failed) + " of " +
                std::to_string(p.open()) + (open_failed == 1 ? " differs" : " differ");
    return line;
}

// A table cell: how a program of a submission fared.
std::string cell(const ProgramResult& p)
{
    switch (p.verdict)
    {
    case Verdict::match:
        return "ok";
    case Verdict::differs:
        return counted_cases(p, "/");
    case Verdict::missing:
        return "-";
    case Verdict::not_executable:
        return "no-x";
    case Verdict::outside_link:
        return "link";
    case Verdict::unreadable:
        return "unread";
    case Verdict::too_large:
        return "big";
    case Verdict::compile_error:
        return "build";
    }
    return "?";
}

// The report's lines for one failing case.
std::string case_lines(const CaseResult& c)
{
    std::string text = "  " + readable(c.name) + ": " + printable(c.summary) + "\n";
    if (!c.note.empty())
        text += "    note: " + printable(c.note) + "\n";
    for (const std::string& line : c.detail)
        text += "    " + printable(line) + "\n";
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
        if (n.why.ends_with(" is not among the programs graded"))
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

// Text fit for XML 1.0, in an attribute's value or in an element: first made printable (XML
// forbids most controls even as character references), then with its markup characters
// escaped.
std::string xml(const std::string& text)
{
    std::string out;
    for (const char ch : printable(text))
    {
        if (ch == '&')
            out += "&amp;";
        else if (ch == '<')
            out += "&lt;";
        else if (ch == '>')
            out += "&gt;";
        else if (ch == '"')
            out += "&quot;";
        else if (ch == '\'')
            out += "&apos;";
        else
            out += ch;
    }
    return out;
}

// A CSV cell (RFC 4180). One that a spreadsheet would take for a formula (starting with =, +,
// -, @, a tab or a carriage return) gets a leading apostrophe, so that it is shown as text.
std::string csv(const std::string& text)
{
    const std::string cell =
        !text.empty() && std::string("=+-@\t\r").find(text.front()) != std::string::npos
            ? "'" + text
            : text;
    if (cell.find_first_of(",\"\r\n") == std::string::npos)
        return cell;
    std::string out = "\"";
    for (const char ch : cell)
        out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return out + "\"";
}

std::size_t total_matching(const CheckResult& result)
{
    std::size_t all = 0;
    for (const SubmissionResult& s : result.submissions)
        all += static_cast<std::size_t>(s.matching());
    return all;
}

} // namespace

std::string readable(const std::string& name)
{
    return escape_unshown(name, true);
}

std::string text_report(const CheckResult& result, const std::string& folder,
                        const Sandbox& sandbox)
{
    std::string text;
    // What this run leaves open comes first, before any verdict.
    const std::vector<std::string> weaker = weaker_bounds(sandbox);
    for (const std::string& line : weaker)
        text += line + "\n";
    if (!weaker.empty())
        text += "\n";
    const std::size_t count = result.submissions.size();
    text += "Checking " + readable(folder) +
            (result.is_class
                 ? ", a class of " + std::to_string(count) + " submission" + (count == 1 ? "" : "s")
                 : "") +
            "\n";
    for (const std::string& warning : result.warnings)
        text += "warning: " + readable(warning) + "\n";
    for (const NotGraded& n : result.skipped)
        text += "skipped: " + readable(n.path) + " (" + readable(n.why) + ")\n";
    if (result.is_class && result.submissions.empty())
        text += "\nno submission in it\n";
    for (const SubmissionResult& s : result.submissions)
    {
        text += "\n";
        if (result.is_class)
            text += "== " + readable(s.name) + " ==\n";
        if (s.empty)
        {
            text += "nothing handed in\n";
            continue;
        }
        for (const ProgramResult& p : s.programs)
        {
            text += program_line(p) + "\n";
            if (!p.compiler.empty())
            {
                text += p.verdict == Verdict::compile_error ? "  the compiler says:\n"
                                                            : "  compiled with warnings:\n";
                for (const std::string& line : p.compiler)
                    text += "    " + printable(line) + "\n";
            }
            for (const CaseResult& c : p.cases)
                if (!c.passed && c.counted)
                    text += case_lines(c);
            const std::size_t open_failed = p.open() - p.open_passed();
            if (open_failed > 0)
            {
                text += "  beyond the exercise, not counted (--strict counts them): " +
                        std::to_string(open_failed) + " of " + std::to_string(p.open()) +
                        (open_failed == 1 ? " differs" : " differ") + "\n";
                for (const CaseResult& c : p.cases)
                    if (!c.passed && !c.counted)
                        text += case_lines(c);
            }
        }
        text += not_graded_lines(s.not_graded);
        text += std::to_string(s.matching()) + " of " + std::to_string(s.programs.size()) +
                " programs match\n";
    }
    if (result.is_class && !result.submissions.empty())
    {
        std::size_t first = std::string("programs matching").size() + 2;
        for (const ProgramResult& p : result.submissions.front().programs)
            first = std::max(first, p.program.size() + 2);
        std::vector<std::size_t> widths;
        std::string head = padded("program", first);
        for (const SubmissionResult& s : result.submissions)
        {
            widths.push_back(std::max<std::size_t>(readable(s.name).size() + 2, 7));
            head += padded(readable(s.name), widths.back());
        }
        text += "\n" + trimmed(head) + "\n";
        for (std::size_t i = 0; i < result.submissions.front().programs.size(); i++)
        {
            std::string row = padded(result.submissions.front().programs[i].program, first);
            for (std::size_t s = 0; s < count; s++)
                row += padded(cell(result.submissions[s].programs[i]), widths[s]);
            text += trimmed(row) + "\n";
        }
        std::string row = padded("programs matching", first);
        for (std::size_t s = 0; s < count; s++)
            row += padded(std::to_string(result.submissions[s].matching()), widths[s]);
        text += trimmed(row) + "\n";
        text += "ok: every case matches; n/m: n of m cases match; -: missing; no-x: not "
                "executable; build: compile error; link: a link out of the submission; "
                "unread: cannot be read; big: too large\n";
        text += "\n" + std::to_string(total_matching(result)) + " of " +
                std::to_string(count * result.submissions.front().programs.size()) +
                " programs match in all\n";
    }
    return text;
}

std::string json_results(const CheckResult& result)
{
    using nlohmann::ordered_json;
    ordered_json submissions = ordered_json::array();
    for (const SubmissionResult& s : result.submissions)
    {
        ordered_json programs = ordered_json::array();
        for (const ProgramResult& p : s.programs)
        {
            ordered_json cases = ordered_json::array();
            for (const CaseResult& c : p.cases)
            {
                ordered_json one = {{"name", readable(c.name)},
                                    {"input", c.input},
                                    {"passed", c.passed},
                                    {"counted", c.counted}};
                if (!c.note.empty())
                    one["note"] = c.note;
                if (!c.passed)
                {
                    one["reason"] = name_of(c.reason);
                    one["summary"] = c.summary;
                    one["detail"] = c.detail;
                }
                cases.push_back(one);
            }
            ordered_json program = {{"program", p.program},
                                    {"verdict", name_of(p.verdict)},
                                    {"found", p.found.empty() ? ordered_json(nullptr)
                                                              : ordered_json(readable(p.found))},
                                    {"name_differs", p.name_differs}};
            if (!p.why.empty())
                program["why"] = readable(p.why);
            if (!p.compiler.empty())
            {
                program["compiler"] = ordered_json::array();
                for (const std::string& line : p.compiler)
                    program["compiler"].push_back(printable(line));
            }
            program["cases"] = cases;
            programs.push_back(program);
        }
        ordered_json not_graded = ordered_json::array();
        for (const NotGraded& n : s.not_graded)
            not_graded.push_back({{"path", readable(n.path)}, {"why", readable(n.why)}});
        submissions.push_back({{"name", readable(s.name)},
                               {"empty", s.empty},
                               {"programs_matching", s.matching()},
                               {"programs", programs},
                               {"not_graded", not_graded}});
    }
    ordered_json skipped = ordered_json::array();
    for (const NotGraded& n : result.skipped)
        skipped.push_back({{"path", readable(n.path)}, {"why", readable(n.why)}});
    const ordered_json root = {{"class", result.is_class}, {"programs", result.programs},
                               {"strict", result.strict},  {"warnings", result.warnings},
                               {"skipped", skipped},       {"submissions", submissions}};
    return root.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string junit_results(const CheckResult& result)
{
    std::size_t tests = 0;
    std::size_t failures = 0;
    std::size_t skipped_in_all = 0;
    std::string suites;
    for (const SubmissionResult& s : result.submissions)
        for (const ProgramResult& p : s.programs)
        {
            const std::string name = readable(s.name) + "/" + p.program;
            const std::string classname = readable(s.name) + "." + p.program;
            std::string cases;
            std::size_t failed = 0;
            std::size_t skipped = 0;
            for (const CaseResult& c : p.cases)
            {
                cases += "    <testcase classname=\"" + xml(classname) + "\" name=\"" +
                         xml(readable(c.name)) + "\"";
                if (c.passed)
                {
                    cases += "/>\n";
                    continue;
                }
                std::string body;
                if (!c.note.empty())
                    body += "note: " + xml(c.note) + "\n";
                for (const std::string& line : c.detail)
                    body += xml(line) + "\n";
                // A case beyond the exercise that differs does not fail the program.
                if (!c.counted)
                {
                    skipped++;
                    cases += ">\n      <skipped message=\"" +
                             xml("beyond the exercise, not counted: " + c.summary) + "\">" + body +
                             "</skipped>\n    </testcase>\n";
                    continue;
                }
                failed++;
                cases += ">\n      <failure type=\"" + xml(name_of(c.reason)) + "\" message=\"" +
                         xml(std::string(name_of(c.reason)) + ": " + c.summary) + "\">" + body +
                         "</failure>\n    </testcase>\n";
            }
            std::size_t count = p.cases.size();
            if (p.cases.empty())
            {
                // No case ran: the program itself is the one failing test.
                count = 1;
                failed = 1;
                std::string body;
                for (const std::string& line : p.compiler)
                    body += xml(line) + "\n";
                cases += "    <testcase classname=\"" + xml(classname) + "\" name=\"" +
                         xml(p.program) + "\">\n      <failure type=\"" + xml(name_of(p.verdict)) +
                         "\" message=\"" +
                         xml(std::string(name_of(p.verdict)) + ": " + readable(p.why)) + "\">" +
                         body + "</failure>\n    </testcase>\n";
            }
            tests += count;
            failures += failed;
            skipped_in_all += skipped;
            suites += "  <testsuite name=\"" + xml(name) + "\" tests=\"" + std::to_string(count) +
                      "\" failures=\"" + std::to_string(failed) + "\" errors=\"0\" skipped=\"" +
                      std::to_string(skipped) + "\">\n" + cases + "  </testsuite>\n";
        }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"check-exercises\" "
           "tests=\"" +
           std::to_string(tests) + "\" failures=\"" + std::to_string(failures) + "\" skipped=\"" +
           std::to_string(skipped_in_all) + "\">\n" + suites + "</testsuites>\n";
}

std::string csv_results(const CheckResult& result)
{
    std::string text = "submission";
    if (!result.submissions.empty())
        for (const ProgramResult& p : result.submissions.front().programs)
            text += "," + csv(p.program);
    text += "\r\n";
    for (const SubmissionResult& s : result.submissions)
    {
        text += csv(readable(s.name));
        for (const ProgramResult& p : s.programs)
            text += "," + csv(name_of(p.verdict));
        text += "\r\n";
    }
    return text;
}

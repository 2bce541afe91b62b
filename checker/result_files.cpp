// The result files a course system reads: JSON, JUnit XML and CSV.
#include "escape.hpp"
#include "report.hpp"
#include "wording.hpp"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace
{

// Bytes of an output: a string where they are UTF-8, otherwise their hexadecimal digits under
// the key with "_hex" after it, so that no byte is lost.
void put_bytes(nlohmann::ordered_json& into, const std::string& key, const std::string& bytes)
{
    try
    {
        (void)nlohmann::json(bytes).dump();
        into[key] = bytes;
    }
    catch (const nlohmann::json::type_error&)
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

// Lines of our own, each made printable: a reader of the JSON shows them as the report does.
std::vector<std::string> printed(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const std::string& line : lines)
        out.push_back(printable(line));
    return out;
}

// Seconds as the JUnit readers take them: "0.012".
std::string junit_time(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// A case as the JSON holds it: what a reader shows, and for a failure the fields of what the
// run showed beside the report's lines.
nlohmann::ordered_json case_json(const CaseResult& c)
{
    nlohmann::ordered_json one = {{"name", readable(c.name)},
                                  {"input", c.input},
                                  {"passed", c.passed},
                                  {"counted", c.counted}};
    if (c.typed)
        one["typed"] = true;
    if (!c.note.empty())
        one["note"] = printable(c.note);
    one["seconds"] = std::round(c.seconds * 1000) / 1000;
    if (c.passed)
        return one;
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
    if (c.compared)
    {
        put_bytes(one, "expected", c.expected);
        put_bytes(one, "actual", c.actual);
        one["expected_size"] = c.expected_size;
        one["actual_size"] = c.actual_size;
        one["differs_at"] = c.differs_at;
        one["differs_line"] = c.differs_line;
        one["differs_column"] = c.differs_column;
    }
    return one;
}

// The counts a JUnit reader shows, on a suite or on the whole.
std::string attributes(const Tally& t, double seconds)
{
    return "tests=\"" + std::to_string(t.tests) + "\" failures=\"" + std::to_string(t.failures) +
           "\" errors=\"" + std::to_string(t.errors) + "\" skipped=\"" + std::to_string(t.skipped) +
           "\" time=\"" + junit_time(seconds) + "\"";
}

} // namespace

Outcome outcome_of(const CaseResult& c)
{
    return c.passed                               ? Outcome::passed
           : !c.counted                           ? Outcome::skipped
           : info(c.reason).junit == JUnit::error ? Outcome::error
                                                  : Outcome::failure;
}

Tally tally(std::span<const ProgramResult> programs)
{
    Tally t;
    for (const ProgramResult& p : programs)
    {
        if (p.cases.empty())
        {
            t.tests++;
            t.failures++;
        }
        for (const CaseResult& c : p.cases)
        {
            t.tests++;
            switch (outcome_of(c))
            {
            case Outcome::passed:
                t.passed++;
                break;
            case Outcome::failure:
                t.failures++;
                break;
            case Outcome::error:
                t.errors++;
                break;
            case Outcome::skipped:
                t.skipped++;
                break;
            }
        }
    }
    return t;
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
                cases.push_back(case_json(c));
            ordered_json program = {{"program", p.program},
                                    {"verdict", name_of(p.verdict)},
                                    {"found", p.found.empty() ? ordered_json(nullptr)
                                                              : ordered_json(readable(p.found))},
                                    {"name_differs", p.name_differs}};
            if (!p.why.empty())
                program["why"] = readable(p.why);
            if (p.code != Unrun::none)
                program["code"] = name_of(p.code);
            if (!p.compiler.empty())
                program["compiler"] = printed(p.compiler);
            if (!p.source_digest.empty())
            {
                program["source_digest"] = p.source_digest;
                program["shape_digest"] = p.shape_digest;
            }
            program["cases"] = cases;
            programs.push_back(program);
        }
        ordered_json not_graded = ordered_json::array();
        for (const NotGraded& n : s.not_graded)
        {
            ordered_json file = {{"path", readable(n.path)}, {"why", readable(n.why)}};
            // The code beside the words; a class's entries skipped keep their two fields.
            if (n.code != Unlisted::unknown)
                file["code"] = name_of(n.code);
            not_graded.push_back(file);
        }
        submissions.push_back({{"name", readable(s.name)},
                               {"empty", s.empty},
                               {"programs_matching", s.matching()},
                               {"programs", programs},
                               {"not_graded", not_graded}});
    }
    ordered_json skipped = ordered_json::array();
    for (const NotGraded& n : result.skipped)
        skipped.push_back({{"path", readable(n.path)}, {"why", readable(n.why)}});
    ordered_json identical = ordered_json::array();
    for (const Identical& i : result.identical)
        identical.push_back({{"program", i.program},
                             {"submissions", {readable(i.first), readable(i.second)}},
                             {"byte_for_byte", i.byte_for_byte}});
    ordered_json shard = nullptr;
    if (result.shards > 0)
        shard = {{"part", result.shard}, {"of", result.shards}};
    std::vector<std::string> warnings;
    for (const std::string& warning : result.warnings)
        warnings.push_back(readable(warning));
    const ordered_json root = {{"folder", readable(result.folder)},
                               {"weaker", printed(result.weaker)},
                               {"cases", result.cases_identity},
                               {"shard", shard},
                               {"class", result.is_class},
                               {"programs", result.programs},
                               {"strict", result.strict},
                               {"warnings", warnings},
                               {"skipped", skipped},
                               {"submissions", submissions},
                               {"identical", identical}};
    return root.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string junit_results(const CheckResult& result)
{
    // The lines on weaker bounds stand in every suite, where a CI test view shows a suite's
    // properties or its standard output: first as properties, and after the cases as its
    // output.
    std::string properties;
    std::string output;
    for (const std::string& line : result.weaker)
    {
        properties += "      <property name=\"weaker-bounds\" value=\"" + xml(line) + "\"/>\n";
        output += xml(line) + "\n";
    }
    if (!result.weaker.empty())
    {
        properties = "    <properties>\n" + properties + "    </properties>\n";
        output = "    <system-out>" + output + "</system-out>\n";
    }
    Tally all;
    double all_seconds = 0;
    std::string suites;
    for (const SubmissionResult& s : result.submissions)
        for (const ProgramResult& p : s.programs)
        {
            const std::string classname = readable(s.name) + "." + p.program;
            double seconds = 0;
            std::string cases;
            for (const CaseResult& c : p.cases)
            {
                seconds += c.seconds;
                cases += "    <testcase classname=\"" + xml(classname) + "\" name=\"" +
                         xml(readable(c.name)) + "\" time=\"" + junit_time(c.seconds) + "\"";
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
                const Outcome outcome = outcome_of(c);
                const char* element = outcome == Outcome::skipped ? "skipped"
                                      : outcome == Outcome::error ? "error"
                                                                  : "failure";
                const std::string said = junit_message(c);
                cases += ">\n      <" + std::string(element) +
                         (c.counted ? " type=\"" + xml(name_of(c.reason)) + "\"" : "") +
                         " message=\"" + xml(said) + "\">" + body + "</" + element +
                         ">\n    </testcase>\n";
            }
            if (p.cases.empty())
            {
                // No case ran: the program itself is the one failing test.
                std::string body;
                for (const std::string& line : p.compiler)
                    body += xml(line) + "\n";
                cases += "    <testcase classname=\"" + xml(classname) + "\" name=\"" +
                         xml(p.program) + "\" time=\"0.000\">\n      <failure type=\"" +
                         xml(name_of(p.verdict)) + "\" message=\"" +
                         xml(readable(junit_message(p))) + "\">" + body +
                         "</failure>\n    </testcase>\n";
            }
            const Tally these = tally({&p, 1});
            all += these;
            all_seconds += seconds;
            suites += "  <testsuite name=\"" + xml(readable(s.name) + "/" + p.program) + "\" " +
                      attributes(these, seconds) + ">\n" + properties + cases + output +
                      "  </testsuite>\n";
        }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"check-exercises\" " +
           attributes(all, all_seconds) + ">\n" + suites + "</testsuites>\n";
}

std::string csv_results(const CheckResult& result)
{
    std::string text = "submission,matching,selected";
    for (const std::string& program : result.programs)
        text +=
            "," + csv(program) + "," + csv(program + ":passed") + "," + csv(program + ":counted");
    text += "\r\n";
    for (const SubmissionResult& s : result.submissions)
    {
        text += csv(readable(s.name)) + "," + std::to_string(s.matching()) + "," +
                std::to_string(s.programs.size());
        for (const ProgramResult& p : s.programs)
            text += "," + csv(name_of(p.verdict)) + "," + std::to_string(p.counted_passed()) + "," +
                    std::to_string(p.counted());
        text += "\r\n";
    }
    return text;
}

#include "junit.hpp"

#include "escape.hpp"
#include "report_model.hpp"
#include "wording.hpp"

#include <cstdio>

namespace
{

// Seconds as the JUnit readers take them: "0.012".
std::string junit_time(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// The counts a JUnit reader shows, on a suite or on the whole.
std::string attributes(const Tally& t, double seconds)
{
    return "tests=\"" + std::to_string(t.tests) + "\" failures=\"" + std::to_string(t.failures) +
           "\" errors=\"" + std::to_string(t.errors) + "\" skipped=\"" + std::to_string(t.skipped) +
           "\" time=\"" + junit_time(seconds) + "\"";
}

// One case as a test; one that failed holds the report's lines on it.
std::string test_case(const std::string& classname, const CaseResult& c)
{
    std::string text = "    <testcase classname=\"" + xml(classname) + "\" name=\"" +
                       xml(readable(c.name)) + "\" time=\"" + junit_time(c.seconds) + "\"";
    if (c.passed)
        return text + "/>\n";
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
    return text + ">\n      <" + element +
           (outcome != Outcome::skipped ? " type=\"" + xml(name_of(c.reason)) + "\"" : "") +
           " message=\"" + xml(junit_message(c)) + "\">" + body + "</" + element +
           ">\n    </testcase>\n";
}

// A program that ran no case is itself the one failing test, with the compiler's lines.
std::string program_case(const std::string& classname, const ProgramResult& p)
{
    std::string body;
    for (const std::string& line : p.compiler)
        body += xml(line) + "\n";
    // One the checker failed on is an error, as a case of it is.
    const std::string element = p.code == Unrun::checker ? "error" : "failure";
    return "    <testcase classname=\"" + xml(classname) + "\" name=\"" + xml(p.program) +
           "\" time=\"0.000\">\n      <" + element + " type=\"" + xml(name_of(p.verdict)) +
           "\" message=\"" + xml(readable(junit_message(p))) + "\">" + body + "</" + element +
           ">\n    </testcase>\n";
}

// The lines on weaker bounds stand in every suite, where a CI test view shows a suite's
// properties or its standard output: first as properties, and after the cases as its output.
struct Weaker
{
    std::string properties;
    std::string output;
};

Weaker weaker_of(const CheckResult& result)
{
    Weaker w;
    for (const std::string& line : result.weaker)
    {
        w.properties += "      <property name=\"weaker-bounds\" value=\"" + xml(line) + "\"/>\n";
        w.output += xml(line) + "\n";
    }
    if (!result.weaker.empty())
    {
        w.properties = "    <properties>\n" + w.properties + "    </properties>\n";
        w.output = "    <system-out>" + w.output + "</system-out>\n";
    }
    return w;
}

} // namespace

std::string junit_results(const CheckResult& result)
{
    const ReportModel model = report_model(result);
    const Weaker weaker = weaker_of(result);
    std::string suites;
    for (const SubmissionModel& s : model.submissions)
        for (const ProgramModel& p : s.programs)
        {
            const std::string classname = readable(s.result->name) + "." + p.result->program;
            std::string cases;
            for (const CaseResult& c : p.result->cases)
                cases += test_case(classname, c);
            if (p.result->cases.empty())
                cases += program_case(classname, *p.result);
            suites += "  <testsuite name=\"" +
                      xml(readable(s.result->name) + "/" + p.result->program) + "\" " +
                      attributes(p.tests, p.seconds) + ">\n" + weaker.properties + cases +
                      weaker.output + "  </testsuite>\n";
        }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"check-exercises\" " +
           attributes(model.totals.tests, model.totals.seconds) + ">\n" + suites +
           "</testsuites>\n";
}

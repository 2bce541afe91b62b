// The JUnit XML file a course system reads, and the one rule for how a case counts in it and
// in the totals.
#include "escape.hpp"
#include "report.hpp"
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

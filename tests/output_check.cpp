#include "output_check.hpp"

#include <cstdio>

std::string visible(const std::string& bytes)
{
    std::string shown = "    |";
    for (const char ch : bytes)
    {
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '\n')
            shown += "\\n\n    |";
        else if (ch == '\t')
            shown += "\\t";
        else if (ch == '\\')
            shown += "\\\\";
        else if (byte < 0x20 || byte >= 0x7f)
        {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            shown += code;
        }
        else
            shown += ch;
    }
    return shown + "<end>";
}

namespace
{

std::string describe(const char* what, const std::string& bytes)
{
    const bool newline = !bytes.empty() && bytes.back() == '\n';
    return std::string(what) + " (" + std::to_string(bytes.size()) + " bytes, " +
           (newline ? "ends with a newline" : "no newline at the end") + "):\n" + visible(bytes) +
           "\n";
}

} // namespace

::testing::AssertionResult same_bytes(const std::string& expected, const std::string& actual)
{
    if (expected == actual)
        return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        at++;
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < at; i++)
    {
        column++;
        if (expected[i] == '\n')
        {
            line++;
            column = 1;
        }
    }
    auto failure = ::testing::AssertionFailure();
    failure << "\n"
            << describe("expected", expected) << describe("actual", actual)
            << "first difference at byte " << at << " (line " << line << ", column " << column
            << ")\n";
    const bool expected_newline = !expected.empty() && expected.back() == '\n';
    const bool actual_newline = !actual.empty() && actual.back() == '\n';
    if (expected_newline && !actual_newline)
        failure << "the final newline is missing\n";
    if (!expected_newline && actual_newline)
        failure << "the output has a final newline that should not be there\n";
    return failure;
}

::testing::AssertionResult ended_cleanly(const RunResult& run)
{
    if (!run.failure.empty())
        return ::testing::AssertionFailure() << run.failure;
    if (run.timed_out)
        return ::testing::AssertionFailure() << "still running at the time bound, killed";
    if (run.too_much_output)
        return ::testing::AssertionFailure()
               << "more than " << kOutputBound << " bytes of output, killed";
    if (run.signal != 0)
        return ::testing::AssertionFailure() << "ended by signal " << run.signal << "\n"
                                             << "standard error:\n"
                                             << visible(run.err);
    if (run.exit_status != 0 || !run.err.empty())
        return ::testing::AssertionFailure() << "exit status " << run.exit_status << "\n"
                                             << "standard error:\n"
                                             << visible(run.err);
    return ::testing::AssertionSuccess();
}

#include "output_check.hpp"

#include <cstdio>

namespace
{

// One byte as it is shown: tabs, newlines, backslashes and other control bytes escaped.
std::string shown_byte(char ch)
{
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '\n')
        return "\\n";
    if (ch == '\t')
        return "\\t";
    if (ch == '\\')
        return "\\\\";
    if (byte < 0x20 || byte >= 0x7f)
    {
        char code[8];
        std::snprintf(code, sizeof code, "\\x%02x", byte);
        return code;
    }
    return std::string(1, ch);
}

// Up to 20 bytes on either side of `at`, on one line.
std::string around(const std::string& bytes, std::size_t at)
{
    const std::size_t from = at > 20 ? at - 20 : 0;
    std::string shown = from > 0 ? "..." : "";
    for (std::size_t i = from; i < bytes.size() && i < at + 20; i++)
        shown += shown_byte(bytes[i]);
    return shown + (at + 20 < bytes.size() ? "..." : "<end>");
}

std::string describe(const char* what, const std::string& bytes)
{
    const bool newline = !bytes.empty() && bytes.back() == '\n';
    return std::string(what) + " (" + std::to_string(bytes.size()) + " bytes, " +
           (newline ? "ends with a newline" : "no newline at the end") + "):\n" + visible(bytes) +
           "\n";
}

} // namespace

std::string visible(const std::string& bytes)
{
    std::string shown = "    |";
    for (const char ch : bytes)
    {
        shown += shown_byte(ch);
        if (ch == '\n')
            shown += "\n    |";
    }
    return shown + "<end>";
}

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
            << ")\n"
            << "  expected: " << around(expected, at) << "\n"
            << "  actual:   " << around(actual, at) << "\n";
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

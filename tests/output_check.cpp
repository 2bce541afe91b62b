#include "output_check.hpp"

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
    if (output_matches(expected, actual, actual.size()))
        return ::testing::AssertionSuccess();
    const Difference d = first_difference(expected, actual);
    auto failure = ::testing::AssertionFailure();
    failure << "\n"
            << describe("expected", expected) << describe("actual", actual)
            << "first difference at byte " << d.at << " (line " << d.line << ", column " << d.column
            << ")\n"
            << "  expected: " << around(expected, d.at) << "\n"
            << "  actual:   " << around(actual, d.at) << "\n";
    const std::string note = final_newline_note(expected, actual);
    if (!note.empty())
        failure << note << "\n";
    return failure;
}

::testing::AssertionResult ended_cleanly(const RunResult& run)
{
    if (!run.failure.empty())
        return ::testing::AssertionFailure() << run.failure;
    if (run.stopped_by == Limit::wall_time)
        return ::testing::AssertionFailure() << "still running at the time bound, stopped";
    if (run.stopped_by == Limit::output)
        return ::testing::AssertionFailure()
               << "more than " << kOutputBound << " bytes of output, stopped";
    if (run.status.signal != 0)
        return ::testing::AssertionFailure() << "ended by signal " << run.status.signal << "\n"
                                             << "standard error:\n"
                                             << visible(run.err);
    if (run.status.code != 0 || !run.err.empty())
        return ::testing::AssertionFailure() << "exit status " << run.status.code << "\n"
                                             << "standard error:\n"
                                             << visible(run.err);
    return ::testing::AssertionSuccess();
}

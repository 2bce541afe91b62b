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

// The offset of the first byte that is not well-formed UTF-8 or starts a control other than a
// newline, a noncharacter or a bidi override or isolate; npos where there is none.
std::size_t first_unfit(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80         ? 1
                                   : (lead >> 5) == 6  ? 2
                                   : (lead >> 4) == 14 ? 3
                                   : (lead >> 3) == 30 ? 4
                                                       : 0;
        if (length == 0 || i + length > text.size())
            return i;
        char32_t point = length == 1 ? lead : lead & (0x7f >> length);
        for (std::size_t j = 1; j < length; j++)
        {
            const auto next = static_cast<unsigned char>(text[i + j]);
            if ((next & 0xc0) != 0x80)
                return i;
            point = (point << 6) | (next & 0x3f);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < least[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
            return i;
        if ((point < 0x20 && point != '\n') || (point >= 0x7f && point <= 0x9f) ||
            (point >= 0xfdd0 && point <= 0xfdef) || (point & 0xfffe) == 0xfffe ||
            (point >= 0x202a && point <= 0x202e) || (point >= 0x2066 && point <= 0x2069))
            return i;
        i += length;
    }
    return std::string::npos;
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

::testing::AssertionResult fit_text(const std::string& text)
{
    const std::size_t at = first_unfit(text);
    if (at == std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "unfit byte at " << at << ":\n"
                                         << visible(text.substr(at > 30 ? at - 30 : 0, 60));
}

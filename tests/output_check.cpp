/*
 * Turns three questions about a program's run or a text into GoogleTest results: whether two
 * outputs agree byte for byte, whether a run ended without trouble, and whether a text is
 * well-formed UTF-8 without characters a report may not hold. Each answer is a success or a
 * failure that carries its own explanation, so a test can pass it straight to an assertion. The
 * functions share no state.
 */
#include "output_check.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace
{

// The size and the note on the last newline tell apart outputs that look the same when printed.
std::string describe(const char* what, const std::string& bytes)
{
    const bool newline = !bytes.empty() && bytes.back() == '\n';
    return std::string(what) + " (" + std::to_string(bytes.size()) + " bytes, " +
           (newline ? "ends with a newline" : "no newline at the end") + "):\n" + visible(bytes) +
           "\n";
}

// The offset of the first byte that is not well-formed UTF-8 or starts a character that no
// report may hold as it is; npos where there is none.
std::size_t first_unfit(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The high bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4
        // is 14, so three. A continuation byte such as 0x80 fits none and gives 0.
        const std::size_t length = lead < 0x80         ? 1
                                   : (lead >> 5) == 6  ? 2
                                   : (lead >> 4) == 14 ? 3
                                   : (lead >> 3) == 30 ? 4
                                                       : 0;
        if (length == 0 || i + length > text.size())
            return i;
        // Keeps the bits of the first byte that belong to the character: the mask is 0x1f for two
        // bytes, 0x0f for three, 0x07 for four. 0xC3 0xA9 becomes 3, then 3 * 64 + 0x29 = 0xE9.
        char32_t point = length == 1 ? lead : lead & (0x7f >> length);
        for (std::size_t j = 1; j < length; j++)
        {
            const auto next = static_cast<unsigned char>(text[i + j]);
            if ((next & 0xc0) != 0x80)
                return i;
            point = (point << 6) | (next & 0x3f);
        }
        // The smallest character that needs each length, indexed by it. A smaller one was written
        // too long: 0xC0 0x80 decodes to 0, below 0x80.
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < least[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
            return i;
        // Controls but the newline; line and paragraph separators; marks and overrides of
        // direction and what a text shows as nothing; spaces but the space; noncharacters.
        const std::pair<char32_t, char32_t> unfit[] = {
            {0xa0, 0xa0},     {0x1680, 0x1680},   {0x2000, 0x200a},   {0x202f, 0x202f},
            {0x205f, 0x205f}, {0x2800, 0x2800},   {0x3000, 0x3000},   {0x00, 0x09},
            {0x0b, 0x1f},     {0x7f, 0x9f},       {0xad, 0xad},       {0x34f, 0x34f},
            {0x61c, 0x61c},   {0x115f, 0x1160},   {0x17b4, 0x17b5},   {0x180b, 0x180f},
            {0x200b, 0x200f}, {0x2028, 0x202e},   {0x2060, 0x206f},   {0x3164, 0x3164},
            {0xfdd0, 0xfdef}, {0xfe00, 0xfe0f},   {0xfeff, 0xfeff},   {0xffa0, 0xffa0},
            {0xfff0, 0xfff8}, {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a}, {0xe0000, 0xe0fff}};
        // The last two code points of each plane: the mask drops the lowest bit and the plane, so
        // 0xFFFE and 0x1FFFF both match.
        if ((point & 0xfffe) == 0xfffe ||
            std::any_of(std::begin(unfit), std::end(unfit),
                        [&](const auto& range)
                        { return point >= range.first && point <= range.second; }))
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
    // The first condition met gives the message, so a run stopped at a bound is reported as that,
    // even if a signal ended it.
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
    // Anything on standard error is a failure, even with exit status 0.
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
    // Shows up to 60 bytes from 30 before the unfit one, or from the start where fewer precede it:
    // 100 gives bytes 70 to 129.
    return ::testing::AssertionFailure() << "unfit byte at " << at << ":\n"
                                         << visible(text.substr(at > 30 ? at - 30 : 0, 60));
}

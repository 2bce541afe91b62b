// The progress line's words: the submissions graded so far, and the time left, rounded to
// whole seconds and never below none.
#include "output_check.hpp"
#include "progress.hpp"

#include <gtest/gtest.h>
#include <string>

namespace
{

TEST(ProgressLine, SaysTheSubmissionsGradedAndTheTimeLeftInWholeSeconds)
{
    const struct
    {
        std::size_t done;
        std::size_t all;
        double left;
        std::string line;
    } lines[] = {
        {3, 10, 65.4, "\r\x1b[Kgraded 3 of 10 submissions, about 1 min 5 s left"},
        {0, 2, 59.5, "\r\x1b[Kgraded 0 of 2 submissions, about 1 min 0 s left"},
        {4, 7, 59.4, "\r\x1b[Kgraded 4 of 7 submissions, about 59 s left"},
        {1, 1, -2.0, "\r\x1b[Kgraded 1 of 1 submission, about 0 s left"},
        {2, 90, 3725, "\r\x1b[Kgraded 2 of 90 submissions, about 62 min 5 s left"},
    };
    for (const auto& l : lines)
        EXPECT_TRUE(same_bytes(l.line, progress_line(l.done, l.all, l.left)));
}

} // namespace

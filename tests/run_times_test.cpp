// The run times kept beside the compile cache for the order of the next grading: what one
// grading learnt, the next reads; a file that is not the checker's own writing gives nothing.
#include "checking.hpp"
#include "compare.hpp"
#include "run_times.hpp"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>

using std::chrono::milliseconds;

TEST(RunTimes, WhatOneGradingLearntTheNextReadsByProgramAndCase)
{
    const Scratch scratch;
    {
        RunTimes times(scratch.path());
        EXPECT_EQ(times.before("digest", "worked example"), std::nullopt);
        times.took("digest", "worked example", milliseconds{1500});
        times.took("digest", "largest sum", milliseconds{7});
        times.took("digest", "largest sum", milliseconds{9});
    }
    const RunTimes next(scratch.path());
    EXPECT_EQ(next.before("digest", "worked example"), milliseconds{1500});
    EXPECT_EQ(next.before("digest", "largest sum"), milliseconds{9});
    EXPECT_EQ(next.before("another digest", "largest sum"), std::nullopt);
    EXPECT_EQ(next.before("digest", "another case"), std::nullopt);
    // Without a cache nothing is kept or known.
    RunTimes none("");
    none.took("digest", "worked example", milliseconds{1500});
    EXPECT_EQ(none.before("digest", "worked example"), std::nullopt);
}

TEST(RunTimes, LinesThatAreNotOfItsOwnWritingAreLeftOut)
{
    const Scratch scratch;
    const std::string key = sha256(std::string("digest") + '\0' + "kept");
    std::ofstream(scratch.path() + "/times") << "not a line of ours\n"
                                             << sha256("x") << " -5\n"
                                             << sha256("y") << " 99999999999999999999999\n"
                                             << sha256("z") << "\n"
                                             << key << " 250\n"
                                             << sha256("w") << " 12 trailing\n"
                                             << "\0\0\0\n";
    const RunTimes times(scratch.path());
    EXPECT_EQ(times.before("digest", "kept"), milliseconds{250});
    EXPECT_EQ(times.before("x", ""), std::nullopt);
}

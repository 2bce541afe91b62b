// The test runner. When the dialogues run against another folder of executables, it ends with
// a report of each program: how many of its dialogues match, and which differ.
#include "dialogue.hpp"
#include "run_program.hpp"

#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace
{

class ProgramReport : public ::testing::EmptyTestEventListener
{
    void OnTestProgramEnd(const ::testing::UnitTest&) override
    {
        std::printf("\nDialogues of the programs in %s:\n", programs_folder().c_str());
        for (const auto& [program, tally] : dialogue_tallies())
        {
            const int matching = tally.run - static_cast<int>(tally.differing.size());
            std::printf("  %-26s %d of %d match", program.c_str(), matching, tally.run);
            if (access(program_path(program).c_str(), X_OK) != 0)
                std::printf("  (no such executable)");
            for (std::size_t i = 0; i < tally.differing.size(); i++)
                std::printf("%s%s", i == 0 ? "; differing: " : ", ", tally.differing[i].c_str());
            std::printf("\n");
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (programs_folder() != EXERCISE_BIN_DIR)
        ::testing::UnitTest::GetInstance()->listeners().Append(new ProgramReport);
    return RUN_ALL_TESTS();
}

#include "dialogue.hpp"

#include "output_check.hpp"
#include "run_program.hpp"

#include <cctype>

namespace
{

std::map<std::string, ProgramTally> tallies;

} // namespace

const std::map<std::string, ProgramTally>& dialogue_tallies()
{
    return tallies;
}

std::vector<Dialogue> dialogues(const std::string& program, std::span<const DialogueCase> table)
{
    std::vector<Dialogue> all;
    for (const DialogueCase& c : table)
        all.push_back({program, c});
    return all;
}

void PrintTo(const Dialogue& d, std::ostream* os)
{
    *os << d.program << ": " << d.dialogue.name;
}

std::string as_test_name(const std::string& text)
{
    std::string name;
    for (const char ch : text)
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

std::string dialogue_name(const ::testing::TestParamInfo<Dialogue>& info)
{
    return as_test_name(info.param.dialogue.name);
}

TEST_P(DialogueTest, PrintsExactly)
{
    const Dialogue& d = GetParam();
    const std::string suite = ::testing::UnitTest::GetInstance()->current_test_suite()->name();
    const auto bound = suite.starts_with("Slow") ? kSlowTimeBound : kTimeBound;
    const RunResult run = run_program(program_path(d.program), d.dialogue.input, {}, bound);
    EXPECT_TRUE(ended_cleanly(run));
    EXPECT_TRUE(same_bytes(d.dialogue.expected, run.out));
    ProgramTally& tally = tallies[d.program];
    tally.run++;
    if (HasFailure())
        tally.differing.push_back(d.dialogue.name);
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(DialogueTest);

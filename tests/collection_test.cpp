// Checks that hold for every program of the collection, whatever it computes.
#include "dialogue.hpp"
#include "output_check.hpp"
#include "programs.hpp"
#include "run_program.hpp"

#include <gtest/gtest.h>
#include <string>
#include <tuple>

namespace
{

struct OddInput
{
    std::string name;
    std::string bytes;
};

const OddInput kOddInputs[] = {
    {"empty", ""},
    {"letters", "abc xyz\n"},
    {"minus_sign", "-\n"},
    {"plus_sign", "+\n"},
    {"number_glued_to_letters", "12abc\n"},
    {"binary_bytes", std::string("\0\x01\xff\xfe 7\0\x80\n\0", 10)},
    {"white_space", " \t\n\n   \r\n\t"},
};

using ProgramAndInput = std::tuple<std::string, OddInput>;

class OddInputTest : public ::testing::TestWithParam<ProgramAndInput>
{
};

TEST_P(OddInputTest, EndsCleanly)
{
    const auto& [program, input] = GetParam();
    EXPECT_TRUE(ended_cleanly(run_program(program_path(program), input.bytes)));
}

INSTANTIATE_TEST_SUITE_P(
    Collection, OddInputTest,
    ::testing::Combine(::testing::ValuesIn(kPrograms), ::testing::ValuesIn(kOddInputs)),
    [](const ::testing::TestParamInfo<ProgramAndInput>& info)
    { return as_test_name(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name; });

class ArgumentsTest : public ::testing::TestWithParam<std::string>
{
};

TEST_P(ArgumentsTest, ChangeNothing)
{
    const std::string input = "3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 hello world\n";
    const std::string path = program_path(GetParam());
    const RunResult plain = run_program(path, input);
    ASSERT_TRUE(ended_cleanly(plain));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"-h", "7", "x y"}})
    {
        const RunResult with_args = run_program(path, input, args);
        EXPECT_TRUE(ended_cleanly(with_args)) << "with " << args.size() << " argument(s)";
        EXPECT_TRUE(same_bytes(plain.out, with_args.out))
            << "with " << args.size() << " argument(s)";
    }
}

INSTANTIATE_TEST_SUITE_P(Collection, ArgumentsTest, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<std::string>& info)
                         { return as_test_name(info.param); });

} // namespace

// Checks that hold for every program of the collection, whatever it computes, and for the
// case files themselves.
#include "output_check.hpp"
#include "programs.hpp"
#include "registry.hpp"
#include "run_program.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>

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

RunOptions with_args(std::vector<std::string> args)
{
    RunOptions options;
    options.args = std::move(args);
    return options;
}

void arguments_change_nothing(const std::string& program)
{
    const std::string input = "3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 hello world\n";
    const std::string path = program_path(program);
    const RunResult plain = run_program(path, input);
    ASSERT_TRUE(ended_cleanly(plain));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"-h", "7", "x y"}})
    {
        const RunResult run = run_program(path, input, with_args(args));
        EXPECT_TRUE(ended_cleanly(run)) << "with " << args.size() << " argument(s)";
        EXPECT_TRUE(same_bytes(plain.out, run.out)) << "with " << args.size() << " argument(s)";
    }
}

std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(Cases, EveryProgramHasOneFileAndEveryFileOneProgram)
{
    std::set<std::string> programs;
    for (const ProgramInfo& p : kPrograms)
        programs.insert(p.name);
    std::set<std::string> files;
    for (const CaseFile& file : collection_cases())
    {
        EXPECT_TRUE(files.insert(file.program).second) << "two files for " << file.program;
        EXPECT_TRUE(programs.contains(file.program)) << file.path << ": no such program";
        EXPECT_FALSE(file.cases.empty()) << file.path << " has no case";
    }
    EXPECT_EQ(files, programs);
}

// The files are written as the checker writes them when it fills in outputs, so a file that
// a teacher fills in keeps the layout of ours.
TEST(Cases, FilesAreInTheLayoutTheCheckerWrites)
{
    for (const CaseFile& file : collection_cases())
        EXPECT_TRUE(same_bytes(file_bytes(file.path), case_file_text(file))) << file.path;
}

} // namespace

void register_collection_tests()
{
    for (const ProgramInfo& p : kPrograms)
    {
        const std::vector<std::string> labels = {p.name, p.subsystem, "collection"};
        for (const OddInput& input : kOddInputs)
            register_test(p.name, "odd_input_" + input.name, labels,
                          [program = p.name, bytes = input.bytes] {
                              EXPECT_TRUE(ended_cleanly(run_program(program_path(program), bytes)));
                          });
        register_test(p.name, "arguments_change_nothing", labels,
                      [program = p.name] { arguments_change_nothing(program); });
    }
}

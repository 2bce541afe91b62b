// The command line read in-process: what each option puts into the value a check is made from,
// a mistake that ends the checker with one line, and the rules for --shard and --programs,
// which are applied once the folder is known.
#include "command_line.hpp"
#include "output_check.hpp"
#include "programs.hpp"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

CommandLine read(std::vector<const char*> args)
{
    args.insert(args.begin(), "check-exercises");
    return read_command_line(static_cast<int>(args.size()), args.data());
}

using Names = std::vector<std::string>;

TEST(CommandLine, EachOptionReachesTheValue)
{
    // --cases and --programs take one word, so the folder after them stays the folder.
    const CommandLine line =
        read({"--cases",    "theirs",     "class",        "--programs", "sum-two,countdown",
              "--programs", "gcd-lcm",    "-j",           "3",          "--shard",
              "2/5",        "--strict",   "--submission", "--cache",    "kept",
              "--no-box",   "--compiler", "clang++",      "--json",     "r.json",
              "--feedback", "back",       "--first",      "--color",    "never"});
    ASSERT_FALSE(line.exit_status);
    EXPECT_EQ(line.folder, "class");
    EXPECT_EQ(line.case_folders, (Names{"theirs"}));
    EXPECT_EQ(line.programs, (Names{"sum-two", "countdown", "gcd-lcm"}));
    EXPECT_EQ(line.jobs, 3u);
    EXPECT_EQ(line.shard, "2/5");
    EXPECT_TRUE(line.strict);
    EXPECT_FALSE(line.as_class);
    EXPECT_TRUE(line.as_submission);
    EXPECT_EQ(line.cache, "kept");
    EXPECT_FALSE(line.no_cache);
    EXPECT_TRUE(line.no_box);
    EXPECT_FALSE(line.show_box);
    EXPECT_EQ(line.compiler, "clang++");
    EXPECT_EQ(line.outputs.json, "r.json");
    EXPECT_EQ(line.outputs.feedback, "back");
    EXPECT_TRUE(line.outputs.first);
    EXPECT_EQ(line.outputs.colour, "never");

    const CommandLine plain = read({"--programs", "sum-two", "class"});
    ASSERT_FALSE(plain.exit_status);
    EXPECT_EQ(plain.folder, "class");
    EXPECT_EQ(plain.programs, (Names{"sum-two"}));
    EXPECT_EQ(plain.compiler, COMPILER);
    EXPECT_GE(plain.jobs, 1u);
    EXPECT_EQ(plain.outputs.colour, "auto");
    EXPECT_TRUE(plain.shard.empty() && plain.cache.empty() && plain.fill.empty());
    EXPECT_FALSE(plain.strict || plain.as_class || plain.no_cache || plain.no_box);
}

// The teacher's case folders are as many as given, each --cases taking one.
TEST(CommandLine, CaseFoldersMayBeRepeated)
{
    const CommandLine line = read({"--cases", "week1", "--cases", "week2", "class"});
    ASSERT_FALSE(line.exit_status);
    EXPECT_EQ(line.case_folders, (Names{"week1", "week2"}));
    EXPECT_EQ(line.folder, "class");
}

TEST(CommandLine, AMistakeIsOneLineAndExitStatus2)
{
    const std::vector<std::vector<const char*>> mistakes = {
        {"--class", "--submission", "class"},
        {"--cache", "kept", "--no-cache", "class"},
        {"-j", "0", "class"},
        {"--color", "pink", "class"},
        {"class", "another"},
        {"--colour", "class"},
    };
    for (const std::vector<const char*>& args : mistakes)
    {
        testing::internal::CaptureStderr();
        const CommandLine line = read(args);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(line.exit_status, 2) << args.front();
        EXPECT_TRUE(said.starts_with("check-exercises: ")) << said;
        EXPECT_TRUE(said.ends_with(" (see check-exercises --help)\n")) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    const char* no_part[] = {"merge"};
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_merge_command_line(1, no_part).exit_status, 2);
    EXPECT_TRUE(same_bytes("check-exercises merge: parts is required (see check-exercises merge "
                           "--help)\n",
                           testing::internal::GetCapturedStderr()));
    const char* parts[] = {"merge", "a.json", "--csv", "all.csv", "b.json"};
    const MergeCommandLine merge = read_merge_command_line(5, parts);
    EXPECT_FALSE(merge.exit_status);
    EXPECT_EQ(merge.parts, (Names{"a.json", "b.json"}));
    EXPECT_EQ(merge.outputs.csv, "all.csv");
}

TEST(CommandLine, AShardIsKOfNParts)
{
    const struct
    {
        std::string written;
        std::size_t k;
        std::size_t n;
    } parts[] = {{"1/1", 1, 1}, {"3/4", 3, 4}, {"100000/100000", 100000, 100000}};
    for (const auto& p : parts)
    {
        const ShardPart part = shard_part(p.written);
        EXPECT_EQ(part.k, p.k) << p.written;
        EXPECT_EQ(part.n, p.n) << p.written;
    }
    for (const std::string written :
         {"0/3", "4/3", "1/0", "1/100001", "1/2/3", "1-2", "a/b", "1/2 "})
    {
        try
        {
            shard_part(written);
            ADD_FAILURE() << written << ": taken for a part";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_TRUE(same_bytes("--shard: " + written + " is not K/N with 1 <= K <= N <= 100000",
                                   e.what()));
        }
    }
}

TEST(CommandLine, TheProgramsNamedAreTakenInTheCollectionsOrder)
{
    EXPECT_EQ(selected_programs({}).size(), kPrograms.size());
    Names chosen;
    for (const ProgramInfo& p : selected_programs({"sum-two", "countdown", "sum-two"}))
        chosen.push_back(p.name);
    EXPECT_EQ(chosen, (Names{"countdown", "sum-two"}));
    EXPECT_THROW(selected_programs({"sum-two", "gcd"}), std::runtime_error);
}

// The help, of which the manual is made, names each option's value as a manual does, and says
// what an option excludes in its own words.
TEST(CommandLine, TheHelpNamesValuesNotTheParsersTypes)
{
    const char* help[] = {"check-exercises", "--help"};
    const char* merge_help[] = {"merge", "--help"};
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_command_line(2, help).exit_status, 0);
    EXPECT_EQ(read_merge_command_line(2, merge_help).exit_status, 0);
    const std::string said = testing::internal::GetCapturedStdout();
    for (const char* note : {"TEXT", "UINT", "INT in", "Excludes:", "{auto"})
        EXPECT_EQ(said.find(note), std::string::npos) << note << " in\n" << said;
    for (const char* named : {"\n  --json FILE ", "\n  --shard K/N ", "\n  -j,--jobs N ",
                              "\n  --programs LIST ", "\n  --color WHEN ", "\n  --class  ",
                              "(not with --submission)", "\n  parts FILE ... REQUIRED "})
        EXPECT_NE(said.find(named), std::string::npos) << named << " not in\n" << said;
}

} // namespace

// Compiles and the cache that keeps them: how a compile's end is told, and what of it is kept
// from one grading to the next.
#include "build.hpp"
#include "cache.hpp"
#include "checking.hpp"
#include "grade.hpp"
#include "output_check.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{

const std::string kSources = std::string(CASES_SOURCE_DIR) + "/..";

// Computes for minutes while it compiles, a little at a time: each constant stays within the
// compiler's own bound on one constant expression.
const std::string kComputesLong = R"(constexpr unsigned long spin(unsigned long seed)
{
    unsigned long s = seed;
    for (unsigned long i = 0; i < 100000; i++)
        s = s * 31 + i;
    return s;
}
#define ONE(n) constexpr unsigned long v##n = spin(n##UL);
#define TEN(n) ONE(n##0) ONE(n##1) ONE(n##2) ONE(n##3) ONE(n##4) ONE(n##5) ONE(n##6) ONE(n##7) ONE(n##8) ONE(n##9)
#define HUNDRED(n) TEN(n##0) TEN(n##1) TEN(n##2) TEN(n##3) TEN(n##4) TEN(n##5) TEN(n##6) TEN(n##7) TEN(n##8) TEN(n##9)
HUNDRED(1) HUNDRED(2) HUNDRED(3) HUNDRED(4) HUNDRED(5) HUNDRED(6) HUNDRED(7) HUNDRED(8) HUNDRED(9)
int main()
{
    return static_cast<int>(v100 & 1);
}
)";

// Waits for a header that no one writes: the compiler uses no CPU time, as on a machine too busy
// to give it any.
const std::string kWaits = "#include \"waiting.h\"\nint main()\n{\n    return 0;\n}\n";

// A source compiled as a grading compiles it, in a src/ folder of its own, with `limits`.
class Compile : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        sandbox_ = probe_sandbox(scratch_.path());
    }

    Compiled compile_with(const std::string& source, const Limits& limits)
    {
        const fs::path folder = fs::path(scratch_.path()) / std::to_string(compiles_++);
        fs::create_directories(folder / "src");
        std::ofstream(folder / "src" / "main.cpp") << source;
        mkfifo((folder / "src" / "waiting.h").c_str(), 0644);
        return compile({COMPILER, &sandbox_, limits}, folder / "src" / "main.cpp", "program");
    }

    Scratch scratch_;
    Sandbox sandbox_;
    int compiles_ = 0;
};

Limits bounded(std::chrono::milliseconds wall, std::chrono::seconds cpu)
{
    Limits limits = CheckSettings().compile_limits;
    limits.wall = wall;
    limits.cpu = cpu;
    return limits;
}

// A compile that computes is stopped by its CPU time, which the source decides; one that waits is
// stopped by the clock, which the machine decides.
TEST_F(Compile, TellsTheCpuBoundFromTheClock)
{
    using std::chrono::seconds;
    const struct
    {
        const char* name;
        const std::string& source;
        Limits limits;
        std::string why;
    } ends[] = {
        {"computes", kComputesLong, bounded(seconds(30), seconds(1)),
         "the compiler used more than 1 s of CPU time"},
        {"waits", kWaits, bounded(seconds(1), seconds(60)),
         "the compiler did not finish within 1 s"},
    };
    for (const auto& end : ends)
    {
        const Compiled compiled = compile_with(end.source, end.limits);
        EXPECT_FALSE(compiled.built) << end.name;
        EXPECT_TRUE(same_bytes(end.why, compiled.why)) << end.name << "\n" << compiled.said;
    }
}

} // namespace

namespace
{

// Identical sources are compiled once, and a re-grade runs what was kept, each submission its own
// copy of it: a kept program changed by hand shows in both, and --no-cache compiles afresh.
TEST(Cache, IdenticalSourcesAreCompiledOnceAndARegradeRunsWhatWasKept)
{
    const Scratch scratch;
    const std::string cache = scratch.path() + "/cache";
    const std::string folder = scratch.path() + "/class";
    for (const char* student : {"alice", "bob"})
        hand_in_file(folder + "/" + student + "/sum-two.cpp",
                     file_bytes(kSources + "/formulas/sum-two/main.cpp"), false);
    const auto grade = [&](const std::string& option)
    {
        const std::string results = scratch.path() + "/results.json";
        const RunResult run = checker({option, "--programs", "sum-two", "--json", results, folder});
        const auto json = nlohmann::json::parse(file_bytes(results));
        std::vector<std::string> verdicts;
        for (const char* student : {"alice", "bob"})
            verdicts.push_back((*find_program(json, student, "sum-two"))["verdict"]);
        return verdicts;
    };
    EXPECT_EQ(grade("--cache=" + cache), (std::vector<std::string>{"match", "match"}));
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(cache))
        kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1U);
    hand_in_file(kept.front() / "program", "#!/bin/sh\nprintf kept\n", true);
    EXPECT_EQ(grade("--cache=" + cache), (std::vector<std::string>{"differs", "differs"}));
    EXPECT_EQ(grade("--no-cache"), (std::vector<std::string>{"match", "match"}));
    EXPECT_EQ(file_bytes(kept.front() / "program"), "#!/bin/sh\nprintf kept\n");
}

} // namespace

namespace
{

// One submission of sum-two, graded with a cache folder of the test's own.
class CacheBound : public ::testing::Test
{
  protected:
    // Hands in our sum-two, with `added` before its main.
    void hand_in(const std::string& added)
    {
        std::string source = file_bytes(kSources + "/formulas/sum-two/main.cpp");
        source.insert(source.find("int main"), added);
        hand_in_file(folder_ + "/sum-two.cpp", source, false);
    }

    std::string grade()
    {
        const std::string results = scratch_.path() + "/results.json";
        const RunResult run =
            checker({"--cache=" + cache_, "--programs", "sum-two", "--json", results, folder_});
        const nlohmann::json json = nlohmann::json::parse(file_bytes(results));
        const nlohmann::json* program = find_program(json, "alice", "sum-two");
        return program != nullptr ? (*program)["verdict"].get<std::string>() : said(run);
    }

    std::set<std::string> kept() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(cache_))
            names.insert(entry.path().filename().string());
        return names;
    }

    Scratch scratch_;
    const std::string folder_ = scratch_.path() + "/alice";
    const std::string cache_ = scratch_.path() + "/cache";
};

// An executable far larger than an exercise's (a large initialised array) is not kept; one
// within the bound is.
TEST_F(CacheBound, AnEntryLargerThanItsBoundIsNotKept)
{
    const struct
    {
        std::uintmax_t table;
        std::size_t kept;
    } sizes[] = {{kCacheEntryBound / 2, 1}, {kCacheEntryBound + (1 << 20), 0}};
    for (const auto& size : sizes)
    {
        fs::remove_all(cache_);
        hand_in("char table[" + std::to_string(size.table) + "] = {1};\n");
        EXPECT_EQ(grade(), "match");
        EXPECT_EQ(grade(), "match");
        EXPECT_EQ(kept().size(), size.kept) << size.table << " bytes";
    }
}

// Past its bound, the cache drops the entries used longest ago, a use counting as much as a
// compile, through no link; and what a stopped grading left is removed.
TEST_F(CacheBound, TheEntriesUsedLongestAgoAreDroppedFirst)
{
    hand_in("");
    ASSERT_EQ(grade(), "match");
    ASSERT_EQ(kept().size(), 1U);
    const std::string used = *kept().begin();
    // A kept program changed by hand tells a program found from one compiled afresh.
    hand_in_file(cache_ + "/" + used + "/program", "#!/bin/sh\nprintf kept\n", true);
    const auto plant = [&](const std::string& name, std::uintmax_t size)
    {
        fs::create_directory(cache_ + "/" + name);
        std::ofstream(cache_ + "/" + name + "/program");
        fs::resize_file(cache_ + "/" + name + "/program", size);
    };
    const auto now = fs::file_time_type::clock::now();
    const auto age = [&](const std::string& name, int days)
    { fs::last_write_time(cache_ + "/" + name, now - std::chrono::hours(24 * days)); };
    const std::string older(64, 'f');
    const std::string newer(64, 'e');
    plant(older, kCacheBound / 10 * 9);
    // It holds links to a file and a folder outside the cache.
    const std::string outside = scratch_.path() + "/outside";
    hand_in_file(outside + "/file", "not the cache's", false);
    fs::create_symlink(outside + "/file", cache_ + "/" + older + "/said");
    fs::create_directory_symlink(outside, cache_ + "/" + older + "/headers");
    plant("new-abcdef", 1);
    plant("gone-abcdef", 1);
    age(used, 10);
    age(older, 5);
    age("new-abcdef", 1);
    EXPECT_EQ(grade(), "differs");
    EXPECT_EQ(kept(), (std::set<std::string>{used, older}));
    plant(newer, kCacheBound / 10 * 3);
    age(newer, 1);
    EXPECT_EQ(grade(), "differs");
    EXPECT_EQ(kept(), (std::set<std::string>{used, newer}));
    EXPECT_EQ(file_bytes(outside + "/file"), "not the cache's");
}

// A grading whose own compiles take the cache past its bound trims it then, not at the next.
TEST_F(CacheBound, AGradingThatPassesTheBoundTrimsTheCache)
{
    // Within the bound by less than one exercise's executable.
    const std::string full = cache_ + "/" + std::string(64, 'f');
    fs::create_directories(full);
    std::ofstream(full + "/program");
    fs::resize_file(full + "/program", kCacheBound - (16 << 10));
    fs::last_write_time(full, fs::file_time_type::clock::now() - std::chrono::hours(24));
    hand_in("");
    EXPECT_EQ(grade(), "match");
    ASSERT_EQ(kept().size(), 1U);
    EXPECT_NE(*kept().begin(), std::string(64, 'f'));
}

} // namespace

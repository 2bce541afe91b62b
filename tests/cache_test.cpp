// Compiles and the cache that keeps them: how a compile's end is told, and what of it is kept
// from one grading to the next.
#include "box_trial.hpp"
#include "build.hpp"
#include "cache.hpp"
#include "checking.hpp"
#include "grade.hpp"
#include "installation.hpp"
#include "output_check.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <vector>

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

// Grows the compiler's memory by hundreds of MiB a second: the condition is 2 to the 40th ones.
std::string grows_the_compiler()
{
    std::string source = "#define A0 1\n";
    for (int i = 1; i <= 40; i++)
        source += "#define A" + std::to_string(i) + " (A" + std::to_string(i - 1) + " + A" +
                  std::to_string(i - 1) + ")\n";
    return source + "#if A40 == 0\n#endif\nint main()\n{\n    return 0;\n}\n";
}

// A source compiled as a grading compiles it, in a src/ folder of its own, with `limits`, and
// kept in a cache of the test's own.
class Compile : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        sandbox_ = ready_sandbox(scratch_.path(), box_init_file().string());
    }

    struct Kept
    {
        Compiled compiled;
        std::optional<Compiled> found; // in the cache, once the compile was kept
    };

    Kept compile_and_keep(const std::string& source, const Compiler& compiler)
    {
        const fs::path folder = fs::path(scratch_.path()) / std::to_string(compiles_++);
        fs::create_directories(folder / "src");
        std::ofstream(folder / "src" / "main.cpp") << source;
        mkfifo((folder / "src" / "waiting.h").c_str(), 0644);
        Kept kept{compile(compiler, folder / "src" / "main.cpp", "program"), std::nullopt};
        BuildCache cache(cache_.path(), compiler, folder / "src");
        const std::string key = cache.key(source, "main.cpp");
        cache.keep(key, kept.compiled);
        kept.found = cache.find(key, folder / "found");
        return kept;
    }

    Scratch scratch_; // the box's user's, under root
    Scratch cache_;
    Sandbox sandbox_;
    int compiles_ = 0;
};

Limits bounded(std::chrono::milliseconds wall, std::chrono::seconds cpu, std::size_t memory)
{
    Limits limits = CheckSettings().compile_limits;
    limits.wall = wall;
    limits.cpu = cpu;
    limits.memory = memory;
    return limits;
}

// A compile that computes is stopped by its CPU time, which the source decides, and is kept, as
// is one that runs out of memory; one that waits is stopped by the clock, which the machine
// decides, and is compiled again the next time, as is one whose box does not start.
TEST_F(Compile, TheEndsOfTheSourcesOwnAreKept)
{
    using std::chrono::seconds;
    const std::size_t gib = std::size_t{1} << 30;
    Sandbox broken = sandbox_;
    broken.bubblewrap = "/no/such/bwrap";
    const struct
    {
        const char* name;
        std::string source;
        const Sandbox* sandbox;
        Limits limits;
        std::string why;
        bool kept;
    } ends[] = {
        {"computes", kComputesLong, &sandbox_, bounded(seconds(30), seconds(1), 2 * gib),
         "the compiler used more than 1 s of CPU time", true},
        {"grows", grows_the_compiler(), &sandbox_, bounded(seconds(30), seconds(30), gib / 2),
         "the compiler ran out of memory (the limit is 512 MiB)", true},
        {"waits", kWaits, &sandbox_, bounded(seconds(1), seconds(60), 2 * gib),
         "the compiler did not finish within 1 s", false},
        {"no box", kWaits, &broken, bounded(seconds(1), seconds(60), 2 * gib),
         "the compiler could not be run: the box did not start: cannot start the program", false},
    };
    for (const auto& end : ends)
    {
        if (end.sandbox == &broken && !sandbox_.boxed())
            continue;
        const Kept kept = compile_and_keep(end.source, {COMPILER, end.sandbox, end.limits});
        EXPECT_FALSE(kept.compiled.built) << end.name;
        EXPECT_TRUE(same_bytes(end.why, kept.compiled.why)) << end.name << "\n"
                                                            << kept.compiled.said;
        ASSERT_EQ(kept.found.has_value(), end.kept) << end.name;
        if (kept.found)
        {
            EXPECT_FALSE(kept.found->built) << end.name;
            EXPECT_TRUE(same_bytes(end.why, kept.found->why)) << end.name;
            EXPECT_TRUE(same_bytes(kept.compiled.said, kept.found->said)) << end.name;
        }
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
    // One compile kept, a folder; beside it, the file of the run times.
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(cache))
        if (entry.path().filename() != "times")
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
class KeptCompiles : public ::testing::Test
{
  protected:
    // Hands in our sum-two, with `added` before its main.
    void hand_in(const std::string& added)
    {
        std::string source = file_bytes(kSources + "/formulas/sum-two/main.cpp");
        source.insert(source.find("int main"), added);
        hand_in_file(folder_ + "/sum-two.cpp", source, false);
    }

    // The program's results, or what the checker said where it wrote none.
    nlohmann::json program()
    {
        const std::string results = scratch_.path() + "/results.json";
        fs::remove(results);
        const RunResult run =
            checker({"--cache=" + cache_, "--programs", "sum-two", "--json", results, folder_});
        const nlohmann::json json = nlohmann::json::parse(file_bytes(results), nullptr, false);
        const nlohmann::json* program = find_program(json, "alice", "sum-two");
        return program != nullptr ? *program : nlohmann::json{{"verdict", said(run)}};
    }

    std::string grade()
    {
        return program()["verdict"];
    }

    // The compiles kept: the cache's entries but the file of the run times.
    std::set<std::string> kept() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(cache_))
            if (entry.path().filename() != "times")
                names.insert(entry.path().filename().string());
        return names;
    }

    Scratch scratch_;
    const std::string folder_ = scratch_.path() + "/alice";
    const std::string cache_ = scratch_.path() + "/cache";
};

// An executable far larger than an exercise's (a large initialised array) is not kept; one
// within the bound is.
TEST_F(KeptCompiles, AnEntryLargerThanItsBoundIsNotKept)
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

// A compile that stopped with errors is kept, and a re-grade reports what was kept; one that
// stopped at a header it could not find is not, for installing the header may mend it.
TEST_F(KeptCompiles, AFailedCompileIsKeptUnlessAHeaderWasMissing)
{
    const struct
    {
        const char* name;
        std::string added;
        std::size_t kept;
    } failures[] = {
        {"an error", "int broken = ;\n", 1},
        {"a header not found", "#include <no-such-header.h>\n", 0},
    };
    for (const auto& failure : failures)
    {
        fs::remove_all(cache_);
        hand_in(failure.added);
        const nlohmann::json first = program();
        EXPECT_EQ(first["verdict"], "compile-error") << failure.name;
        EXPECT_TRUE(same_bytes("sum-two.cpp: the compiler stopped with errors", first["why"]))
            << failure.name;
        ASSERT_EQ(kept().size(), failure.kept) << failure.name;
        // The compiler's words kept, changed by hand, are those a re-grade shows.
        std::vector<std::string> lines = first["compiler"];
        if (failure.kept == 1)
        {
            hand_in_file(cache_ + "/" + *kept().begin() + "/said", "kept: error\n", false);
            lines = {"kept: error"};
        }
        const nlohmann::json second = program();
        EXPECT_EQ(second["verdict"], "compile-error") << failure.name;
        EXPECT_TRUE(same_bytes(first["why"], second["why"])) << failure.name;
        EXPECT_EQ(second["compiler"], lines) << failure.name;
    }
}

// Past its bound, the cache drops the entries used longest ago, a use counting as much as a
// compile, through no link; and what a stopped grading left is removed.
TEST_F(KeptCompiles, TheEntriesUsedLongestAgoAreDroppedFirst)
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
TEST_F(KeptCompiles, AGradingThatPassesTheBoundTrimsTheCache)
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

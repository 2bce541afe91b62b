// The bash completion of check-exercises, as this build writes it and installs it: sourced into
// bash, in a folder of submissions and result files, and asked what it offers for a table of
// command lines.
#include "checking.hpp"
#include "programs.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;

namespace
{

const std::string kScript = fs::weakly_canonical(fs::path(EXERCISE_BIN_DIR) / ".." / "packaging" /
                                                 "completion" / "check-exercises")
                                .string();

// The folder the completion runs in: three submissions, one with a blank in its name, a note
// and two JSON files of results.
class Completion : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        for (const char* folder : {"alice", "bob", "mine", "spring class"})
            fs::create_directory(fs::path(folder_.path()) / folder);
        for (const char* file : {"notes.txt", "one.json", "two.json"})
            std::ofstream(fs::path(folder_.path()) / file) << "{}";
    }

    // What _check_exercises puts in COMPREPLY for `check-exercises <words>`, where the last
    // word is the one being completed, sorted; or the shell's complaint. Its own status is not
    // looked at, as bash does not look at it (compopt fails outside a completion).
    std::vector<std::string> offered(const std::vector<std::string>& words) const
    {
        RunOptions options;
        options.args = {"-c",
                        "cd \"$1\" && source \"$2\" && shift 2 && "
                        "COMP_WORDS=(check-exercises \"$@\") && "
                        "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && { _check_exercises; true; } && "
                        "for word in \"${COMPREPLY[@]}\"; do printf '%s\\n' \"$word\"; done",
                        "bash", folder_.path(), kScript};
        options.args.insert(options.args.end(), words.begin(), words.end());
        const RunResult run = run_program("/bin/bash", "", options);
        if (!run.status.success() || !run.err.empty())
            return {"bash failed: " + run.err};
        std::vector<std::string> lines;
        std::istringstream out(run.out);
        for (std::string line; std::getline(out, line);)
            lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        return lines;
    }

  private:
    Scratch folder_;
};

std::vector<std::string> every_program()
{
    std::vector<std::string> names;
    for (const ProgramInfo& program : kPrograms)
        names.push_back(program.name);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(Completion, OffersWhatEachPlaceOfTheCommandLineTakes)
{
    const std::vector<std::string> folders = {"alice", "bob", "mine", "spring class"};
    const std::vector<std::string> everything = {"alice",    "bob",          "mine",    "notes.txt",
                                                 "one.json", "spring class", "two.json"};
    const struct
    {
        std::string what;
        std::vector<std::string> words;
        std::vector<std::string> offered;
    } cases[] = {
        {"an option by its start", {"--ju"}, {"--junit"}},
        {"every option that starts so",
         {"--s"},
         {"--shard", "--show-box", "--strict", "--submission"}},
        {"the merge command's own options alone",
         {"merge", "--"},
         {"--autograder-json", "--color", "--csv", "--feedback", "--first", "--help", "--html",
          "--json", "--junit", "--replace"}},
        {"no option of the checker's after merge", {"merge", "--pro"}, {}},
        {"every program after --programs", {"--programs", ""}, every_program()},
        {"programs by their start", {"--programs", "gcd"}, {"gcd-lcm", "gcd-search"}},
        {"the name after a comma, keeping the list",
         {"--programs", "gcd-lcm,di"},
         {"gcd-lcm,divisors"}},
        {"no program named twice", {"--programs", "gcd-lcm,gcd"}, {"gcd-lcm,gcd-search"}},
        {"a program after --programs=", {"--programs", "=", "sum"}, {"sum-two"}},
        {"the colour choices", {"--color", ""}, {"always", "auto", "never"}},
        {"the choices for the open cases", {"--open", ""}, {"run", "skip"}},
        {"the choices for a late file", {"--late", ""}, {"ignore", "separate", "use"}},
        {"the site's pattern for a class of files", {"--flat", "d"}, {"default"}},
        {"a colour after --color=", {"--color", "=", "al"}, {"always"}},
        {"nothing after --jobs, which takes a number", {"-j", ""}, {}},
        {"nothing after --ignore, which takes a pattern", {"--ignore", ""}, {}},
        {"the folders and the merge command first",
         {""},
         {"alice", "bob", "merge", "mine", "spring class"}},
        {"folders and merge by their start", {"m"}, {"merge", "mine"}},
        {"a folder with a blank, as one name", {"sp"}, {"spring class"}},
        {"the folder to grade after an option", {"--strict", ""}, folders},
        {"merge only as the first word", {"--strict", "m"}, {"mine"}},
        {"a folder of cases", {"--cases", ""}, folders},
        {"a folder for the feedback files", {"--feedback", ""}, folders},
        {"a folder for the cache", {"--cache", ""}, folders},
        {"a folder of cases to fill", {"--fill", ""}, folders},
        {"any file for the JSON", {"--json", ""}, everything},
        {"a file for the JUnit XML, by its start", {"--junit", "n"}, {"notes.txt"}},
        {"a file for the CSV", {"--csv", "o"}, {"one.json"}},
        {"a file for the page", {"--html", "t"}, {"two.json"}},
        {"the JSON files of a class and folders after merge",
         {"merge", ""},
         {"alice", "bob", "mine", "one.json", "spring class", "two.json"}},
        {"a merged JSON file, any file", {"merge", "--json", "n"}, {"notes.txt"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(offered(c.words), c.offered) << c.what;
}

TEST_F(Completion, IsTheCompletionOfTheCheckerByName)
{
    RunOptions options;
    options.args = {"-c", "source \"$1\" && complete -p check-exercises", "bash", kScript};
    const RunResult run = run_program("/bin/bash", "", options);
    EXPECT_EQ(run.out, "complete -F _check_exercises check-exercises\n") << run.err;
}

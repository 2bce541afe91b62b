// Every dialogue of the case files: a program, an input, and the exact output it must print;
// and every terminal dialogue, at a pseudo-terminal, as a person sees it.
#include "checking.hpp"
#include "dialogue.hpp"
#include "output_check.hpp"
#include "registry.hpp"
#include "run_program.hpp"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>
#include <vector>

namespace
{

// Long enough for a program under the sanitizers to answer.
constexpr std::chrono::milliseconds kAnswerBound{5000};

void run_case(const std::string& program, const Case& c)
{
    ASSERT_TRUE(c.output.has_value())
        << "the case has no output: fill it in with check-exercises --fill cases";
    RunOptions options;
    options.limits.wall = c.timeout.count() > 0 ? c.timeout : kTimeBound;
    const RunResult run = run_program(program_path(program), c.input, options);
    EXPECT_TRUE(ended_cleanly(run));
    EXPECT_TRUE(same_bytes(*c.output, run.out));
}

// The dialogue as the checker holds it: its report's lines show what differs.
void run_dialogue(const std::string& program, const TerminalDialogue& d)
{
    const CaseResult result = converse(d, program_path(program), nullptr, kAnswerBound);
    std::string detail;
    for (const std::string& line : result.detail)
        detail += "  " + line + "\n";
    EXPECT_TRUE(result.passed) << name_of(result.reason) << ": " << result.summary << "\n"
                               << detail;
}

} // namespace

void register_dialogue_tests()
{
    for (const CaseFile& file : collection_cases())
    {
        const std::vector<std::string> labels = {file.program, subsystem_of(file.program)};
        for (const Case& c : file.cases)
        {
            std::vector<std::string> these = labels;
            if (c.timeout.count() > 0)
                these.push_back("slow"); // takes seconds by nature: left out under the sanitizers
            these.insert(these.end(), c.labels.begin(), c.labels.end());
            register_test(file.program, as_test_name(c.name), these,
                          [program = file.program, &c] { run_case(program, c); });
        }
        for (const TerminalDialogue& d : file.terminal)
        {
            std::vector<std::string> these = labels;
            these.push_back("terminal");
            register_test(file.program, "terminal_" + as_test_name(d.name), these,
                          [program = file.program, &d] { run_dialogue(program, d); });
        }
    }
}

namespace
{

struct Ending
{
    std::string name;               // the submission
    std::string after;              // what its sum-two does once it has read its second number
    std::string reason;             // of its terminal dialogue
    std::vector<std::string> lines; // the dialogue's lines in the report, exact: one of these
    nlohmann::json signal;
};

// The lines of a dialogue that differs after its second line, under its summary.
std::string differing(const std::string& summary)
{
    return "  terminal: dialogue: " + summary +
           "\n    typed:    3\\n4\\n\n    expected: 4\\r\\n7\n    actual:   4\\r\\n\n";
}

} // namespace

// At the terminal, a program that ends by a signal or keeps running after its second line fails
// for that, in the words of a piped run, with the screen that differs under it; one that waits
// at a wrong screen fails at the screen. As the test's user and, under root, as an ordinary one.
TEST(Dialogue, AProgramThatEndsBadlyAtAWrongScreenFailsByHowItEnded)
{
    const Ending endings[] = {
        {"divides",
         "std::printf(\"%d\", a / (b - 4));",
         "signal",
         {differing("ended by SIGFPE (Floating point exception): a division or remainder by zero "
                    "is the usual cause")},
         SIGFPE},
        // Its CPU time runs out while the dialogue waits for it to read; a machine under load
        // may give it less of the clock's.
        {"loops",
         "for (volatile int i = 0;; i += 1) {}",
         "timeout",
         {differing("used more than 3 s of CPU time, stopped"),
          differing("still running after 2 s, stopped")},
         nullptr},
        // Where a cgroup counts its memory, its bound stops it; where none does, its address
        // space's bound ends it as it then ends, its new failing. Each block is kept through a
        // volatile, so that no optimiser may take the allocations away, and the loop with them.
        {"hogs",
         "for (;;)\n    {\n        char* volatile kept = new char[1 << 20];\n        "
         "std::fill_n(kept, 1 << 20, 'x');\n    }",
         "memory",
         {differing("ran out of memory (the limit is 1 GiB)")},
         nullptr},
        {"waits",
         "std::scanf(\"%d\", &a);",
         "prompt",
         {differing("the screen after typing line 2 is not what it must be")},
         nullptr},
    };
    Scratch scratch;
    const std::string root = scratch.path();
    for (const Ending& e : endings)
        hand_in_file(root + "/class/" + e.name + "/sum-two.cpp",
                     "#include <algorithm>\n#include <cstdio>\nint main()\n{\n    int a = 0;\n    "
                     "int b = 0;\n"
                     "    if (std::scanf(\"%d%d\", &a, &b) != 2)\n        return 1;\n    " +
                         e.after + "\n    std::printf(\"%d\", a + b);\n}\n",
                     false);
    std::filesystem::permissions(root, std::filesystem::perms::all);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        std::filesystem::permissions(entry.path(), entry.is_directory()
                                                       ? std::filesystem::perms::all
                                                       : std::filesystem::perms(0644));
    std::vector<std::vector<std::string>> users = {{}};
    if (getuid() == 0)
        users.push_back({"/usr/bin/setpriv", "--reuid=61234", "--regid=61234", "--clear-groups",
                         "--inh-caps=-all"});
    for (const std::vector<std::string>& prefix : users)
    {
        const std::string who = prefix.empty() ? "the test's user" : "an ordinary user";
        const std::string json = root + "/results-" + std::to_string(prefix.size()) + ".json";
        const RunResult run =
            checker({"--no-cache", "--programs", "sum-two", "--json", json, root + "/class"},
                    {"TMPDIR=/tmp"}, prefix);
        const auto results = nlohmann::json::parse(file_bytes(json), nullptr, false);
        ASSERT_FALSE(results.is_discarded()) << who << said(run);
        const bool counted = run.out.find("Weaker bounds: no cgroup") == std::string::npos;
        for (Ending e : endings)
        {
            if (e.name == "hogs" && !counted)
                e = {e.name,
                     e.after,
                     "signal",
                     {"  terminal: dialogue: ended by SIGABRT (Aborted)\n    typed:    3\\n4\\n\n"
                      "    expected: 4\\r\\n7\n    actual:   4\\r\\nterminate called after "
                      "throwing an instance of 'std::bad_alloc'\\r\\n  what():  "
                      "std::bad_alloc\\r\\n\n"},
                     SIGABRT};
            const nlohmann::json* program = find_program(results, e.name, "sum-two");
            ASSERT_NE(program, nullptr) << who << ": " << e.name;
            const nlohmann::json* dialogue = nullptr;
            for (const nlohmann::json& c : (*program)["cases"])
                if (c["name"] == "terminal: dialogue")
                    dialogue = &c;
            ASSERT_NE(dialogue, nullptr) << who << ": " << program->dump(1);
            EXPECT_EQ((*dialogue)["reason"], e.reason) << who << ": " << dialogue->dump(1);
            EXPECT_EQ(dialogue->value("signal", nlohmann::json()), e.signal)
                << who << ": " << dialogue->dump(1);
            const std::size_t at =
                run.out.find("  terminal: dialogue: ", run.out.find("== " + e.name + " =="));
            ASSERT_NE(at, std::string::npos) << who << said(run);
            const std::string shown = run.out.substr(at, e.lines[0].size());
            if (e.lines.size() == 1 || shown.starts_with(e.lines[0]))
                EXPECT_TRUE(same_bytes(e.lines[0], shown)) << who << ": " << e.name;
            else
                EXPECT_TRUE(same_bytes(e.lines[1], run.out.substr(at, e.lines[1].size())))
                    << who << ": " << e.name;
        }
    }
}

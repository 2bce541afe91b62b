// Every dialogue of the case files: a program, an input, and the exact output it must print;
// and every terminal dialogue, at a pseudo-terminal, as a person sees it.
#include "dialogue.hpp"
#include "output_check.hpp"
#include "registry.hpp"
#include "run_program.hpp"

#include <gtest/gtest.h>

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

#include "dialogue.hpp"

#include "compare.hpp"
#include "judge.hpp"
#include "terminal.hpp"

CaseResult converse(const TerminalDialogue& dialogue, const std::string& path,
                    const Confinement* confinement, std::chrono::milliseconds bound)
{
    std::string typed;
    for (const Keystrokes& k : dialogue.lines)
        typed += k.type;
    CaseResult result = case_result("terminal: " + dialogue.name, "", typed, true);
    result.detail.push_back("typed:    " + shown_output(result.input, result.input.size()));
    Terminal terminal(path, confinement, bound);
    if (!terminal.failure().empty())
    {
        fail(result, Reason::exit_status, "could not be run: " + terminal.failure());
        return result;
    }
    // The screen is compared as the terminal shows it, with \r\n line ends.
    const auto compare = [&](const std::string& screen, const std::string& when) -> bool
    {
        const std::string expected = on_terminal(screen);
        const std::string actual = terminal.screen(expected.size(), expected.size() + kShown + 1);
        if (output_matches(expected, actual, actual.size()))
            return true;
        fail(result, Reason::prompt, "the screen " + when + " is not what it must be");
        describe_difference(result, expected, actual, actual.size());
        return false;
    };
    if (!compare(dialogue.screen, "before anything is typed"))
        return result;
    if (!terminal.waiting())
    {
        fail(result, Reason::prompt, "not waiting for input before anything is typed");
        return result;
    }
    for (std::size_t i = 0; i < dialogue.lines.size(); i++)
    {
        terminal.type(dialogue.lines[i].type);
        const std::string line = "line " + std::to_string(i + 1);
        if (!compare(dialogue.lines[i].screen, "after typing " + line))
            return result;
        if (i + 1 < dialogue.lines.size() && !terminal.waiting())
        {
            fail(result, Reason::prompt, "not waiting for input after " + line);
            return result;
        }
    }
    const ExitStatus status = terminal.exit_status();
    if (!status.known())
        fail(result, Reason::timeout, "still running after the last line, stopped");
    else if (status.signal != 0)
        fail(result, Reason::signal, "ended by " + signal_name(status.signal));
    else if (status.code != 0)
        fail(result, Reason::exit_status, "exit status " + std::to_string(status.code));
    return result;
}

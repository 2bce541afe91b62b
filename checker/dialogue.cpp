#include "dialogue.hpp"

#include "compare.hpp"
#include "judge.hpp"
#include "terminal.hpp"
#include "wording.hpp"

CaseResult converse(const TerminalDialogue& dialogue, const std::string& path,
                    const Confinement* confinement, std::chrono::milliseconds bound,
                    bool error_apart)
{
    std::string typed;
    for (const Keystrokes& k : dialogue.lines)
        typed += k.type;
    CaseResult result = case_result("terminal: " + dialogue.name, "", typed, true);
    result.typed = true;
    result.hidden = dialogue.hidden;
    result.points = dialogue.points.value_or(1);
    result.detail.push_back(input_line(result));
    Terminal terminal(path, confinement, bound, error_apart);
    if (!terminal.failure().empty())
    {
        fail(result, Reason::checker, checker_failed(terminal.failure()));
        return result;
    }
    // The screen is compared as the terminal shows it, with \r\n line ends, after `line` lines
    // have been typed.
    const auto compare = [&](const std::string& screen, std::size_t line) -> bool
    {
        const std::string expected = on_terminal(screen);
        const std::string actual = terminal.screen(expected.size(), expected.size() + kShown + 1);
        if (output_matches(expected, actual, actual.size()))
            return true;
        fail(result, Reason::prompt, screen_differs(line));
        describe_difference(result, expected, actual, actual.size());
        return false;
    };
    if (!compare(dialogue.screen, 0))
        return result;
    if (!terminal.waiting())
    {
        fail(result, Reason::prompt, not_waiting(0));
        return result;
    }
    for (std::size_t i = 0; i < dialogue.lines.size(); i++)
    {
        terminal.type(dialogue.lines[i].type);
        if (!compare(dialogue.lines[i].screen, i + 1))
            return result;
        if (i + 1 < dialogue.lines.size() && !terminal.waiting())
        {
            fail(result, Reason::prompt, not_waiting(i + 1));
            return result;
        }
    }
    const ExitStatus status = terminal.exit_status();
    if (!terminal.failure().empty())
    {
        fail(result, Reason::checker, checker_failed(terminal.failure()));
        return result;
    }
    result.error_output = terminal.error_output(kShown, result.error_size);
    const Limit limit = terminal.limit_that_ended();
    if (limit == Limit::memory)
        fail(result, Reason::memory, out_of_memory(confinement->limits.memory));
    else if (limit == Limit::cpu_time)
        fail(result, Reason::timeout, over_cpu_time(confinement->limits.cpu_seconds()));
    else if (!status.known())
        fail(result, Reason::timeout, running_after_the_last_line());
    else if (status.signal != 0)
    {
        result.signal = status.signal;
        fail(result, Reason::signal, ended_by(status.signal));
    }
    else if (status.code != 0)
    {
        result.exit_code = status.code;
        fail(result, Reason::exit_status, exit_status(status.code));
    }
    return result;
}

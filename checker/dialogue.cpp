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
    // The dialogue's bounds: its clock is the answer bound.
    Limits limits = confinement == nullptr ? Limits{} : confinement->limits;
    limits.wall = bound;
    // A program that is not waiting at a screen that fails has failed by how it ended, where
    // that ending fails a piped run whatever it printed: a signal, or a bound, the clock's where
    // it still runs now that `waiting` has given it the answer bound. The screen's lines stay.
    const auto judge_ending = [&]
    {
        const ExitStatus status = terminal.exit_status(std::chrono::milliseconds(0));
        if (!terminal.failure().empty())
            fail(result, Reason::checker, checker_failed(terminal.failure()));
        else
        {
            // Told apart from a piped case that ended alike, whose lines show no screen, and from
            // a dialogue that ended alike at another screen.
            const std::string at_the_screen = result.difference;
            if (fail_by_ending(result, terminal.limit_that_ended(), status, limits))
                result.difference = sha256(result.difference + '\x03' + at_the_screen);
        }
    };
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
        if (!terminal.waiting())
            judge_ending();
        return false;
    };
    const auto not_waiting_after = [&](std::size_t line)
    {
        fail(result, Reason::prompt, not_waiting(line));
        judge_ending();
    };
    if (!compare(dialogue.screen, 0))
        return result;
    if (!terminal.waiting())
    {
        not_waiting_after(0);
        return result;
    }
    for (std::size_t i = 0; i < dialogue.lines.size(); i++)
    {
        terminal.type(dialogue.lines[i].type);
        if (!compare(dialogue.lines[i].screen, i + 1))
            return result;
        if (i + 1 < dialogue.lines.size() && !terminal.waiting())
        {
            not_waiting_after(i + 1);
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
    if (limit == Limit::wall_time)
        fail(result, Reason::timeout, running_after_the_last_line());
    else if (!fail_by_ending(result, limit, status, limits) && status.code != 0)
    {
        result.exit_code = status.code;
        fail(result, Reason::exit_status, exit_status(status.code));
    }
    return result;
}

// check-exercises: grades a student's own versions of the exercises, or a whole class's,
// against the collection's dialogues, running each program in a box with limits.
#include "command_line.hpp"
#include "fill_command.hpp"
#include "grade.hpp"
#include "merge_command.hpp"
#include "outputs.hpp"
#include "process.hpp"
#include "progress.hpp"
#include "sandbox.hpp"
#include "setup.hpp"

#include <csignal>
#include <exception>
#include <iostream>
#include <string>

namespace
{

// The checker reaps what it started, whatever path main takes: what a box's processes left to
// it as their parents ended is killed and reaped before it ends, so none is handed on to the
// machine's first process.
struct OrphansEnded
{
    OrphansEnded()
    {
        reap_orphans_from_now();
    }
    ~OrphansEnded()
    {
        end_orphans();
    }
    OrphansEnded(const OrphansEnded&) = delete;
    OrphansEnded& operator=(const OrphansEnded&) = delete;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "merge")
        return merge_command(argc - 1, argv + 1);
    std::signal(SIGPIPE, SIG_IGN);
    const CommandLine line = read_command_line(argc, argv);
    if (line.exit_status)
        return *line.exit_status;
    const OrphansEnded orphans_ended;
    stop_cleanly_on_signals();
    try
    {
        if (!line.fill.empty())
            return fill_case_files(line.fill, line.jobs);
        if (line.show_box)
            return show_box();
        Setup setup = read_setup(line);
        line.outputs.prepare();
        // At a terminal, one line on standard error says how far the check is.
        Progress progress;
        setup.settings.progress = progress.at_terminal();
        const ScratchFolder scratch;
        ready_the_box(setup, scratch.path(), line);

        CheckResult result = check(setup.folder, setup.settings);
        progress.clear();
        // Runs stopped by a signal are not reported on.
        wait_if_stopping();
        scratch.remove();
        describe_setup(result, setup);
        write_outputs(result, line.outputs);
        return exit_status(result);
    }
    catch (const std::exception& e)
    {
        wait_if_stopping();
        std::cerr << "check-exercises: " << e.what() << "\n";
        return 2;
    }
}

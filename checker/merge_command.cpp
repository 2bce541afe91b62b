/*
 * Turns the merge arguments into one result: each part is read in the order given, all are joined,
 * and the whole is reported and scored for the exit status.
 */
#include "merge_command.hpp"

#include "command_line.hpp"
#include "escape.hpp"
#include "merge.hpp"
#include "outputs.hpp"
#include "programs.hpp"

#include <iostream>
#include <vector>

int merge_command(int argc, char** argv)
{
    const MergeCommandLine line = read_merge_command_line(argc, argv);
    if (line.exit_status)
        return *line.exit_status;
    try
    {
        std::vector<CheckResult> read;
        for (const std::string& part : line.parts)
            read.push_back(read_results(part, kPrograms));
        const CheckResult whole = merge_results(
            read, line.parts, line.replace ? Overlap::later_replaces : Overlap::refused);
        // Emptying the output files waits until every part is read and merged, so a refused part
        // leaves earlier results untouched.
        line.outputs.prepare();
        write_outputs(whole, line.outputs);
        return exit_status(whole);
    }
    catch (const std::exception& e)
    {
        // Whatever a part holds stays one line of text.
        std::cerr << "check-exercises merge: " << printable(e.what()) << "\n";
        return 2;
    }
}

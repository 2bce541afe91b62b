// The command line: the options of a check, or of merge, read into one value. The help, the
// version and a mistake in the options end the checker before anything is done; what only the
// collection can tell wrong (a part of a class, the programs named) is checked where it is
// used, with the folder's own checks.
#pragma once

#include "collection.hpp"
#include "outputs.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// What a check's command line asks.
struct CommandLine
{
    std::string folder;    // a submission, a class, or one program's file or folder
    std::string fill;      // the folder of case files to fill in with our outputs, checking nothing
    bool show_box = false; // say what bounds a run and whether the box works, checking nothing
    std::vector<std::string> case_folders; // the teacher's folders of further case files
    std::vector<std::string> programs;     // those named; none: every program
    std::vector<std::string> ignore;       // the patterns of the files ignored, as given
    std::string assignment; // the assignment file: the programs, their points and the rules
    std::string open;       // run or skip the cases beyond the exercise; empty: as it says
    std::string shard;      // K/N as written (see shard_part); none: the class
    std::string compiler;   // as given, or the one this checker was built with
    unsigned jobs = 1;      // as given, or the usable cores
    bool strict = false;
    bool as_class = false;
    bool as_submission = false;
    std::string flat;  // the pattern of a class of files named by student, or "default"
    std::string late;  // use, ignore or separate; empty: as the default
    std::string cache; // the folder of kept compiles, as given
    bool no_cache = false;
    bool no_box = false;
    Outputs outputs;
    // Set where the command line asked for the help or the version, or holds a mistake: the
    // exit status, once that has been written (a mistake as one line on standard error).
    std::optional<int> exit_status;
};

CommandLine read_command_line(int argc, const char* const* argv);

// What merge's command line asks: the JSON files of a class's parts, and where the results go.
struct MergeCommandLine
{
    std::vector<std::string> parts;
    bool replace = false; // a submission in two parts is taken from the later
    Outputs outputs;
    std::optional<int> exit_status; // as a check's
};

// The arguments from "merge" on.
MergeCommandLine read_merge_command_line(int argc, const char* const* argv);

// The part of a class that --shard K/N names: the K-th (from 1) of N; throws UsageError unless
// 1 <= K <= N <= kMostParts.
struct ShardPart
{
    std::size_t k = 0;
    std::size_t n = 0;
};
ShardPart shard_part(const std::string& written);

// The programs that --programs names, in the collection's order; all of them where none is
// named. Throws UsageError for a name that is not in the collection.
std::vector<ProgramInfo> selected_programs(const std::vector<std::string>& names);

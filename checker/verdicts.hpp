// Deciding the verdicts: how one program of one submission fared, drawn from where it was found
// and what copying it in, compiling it and running its cases came to, and from nothing else, so
// that a table of what ran can be judged without running anything.
#pragma once

#include "build.hpp"
#include "cases.hpp"
#include "collection.hpp"
#include "locate.hpp"
#include "results.hpp"
#include "run_program.hpp"

#include <string>
#include <vector>

// One program of one submission as the grader tried it.
struct Attempt
{
    const ProgramInfo* program = nullptr;
    Located located;
    CopyFailure copy_failure; // why no copy could be made
    Compiled compiled;
    std::vector<const Case*> cases;
    std::vector<bool> counted; // which of the cases count towards the verdict
    std::vector<const TerminalDialogue*> dialogues;
    bool error_output_fails = true;        // a case that writes to standard error fails
    std::vector<RunResult> runs;           // of each case
    std::vector<double> seconds;           // how long each run took
    std::vector<CaseResult> conversations; // the terminal dialogues, judged as they were held
    std::string source_digest;
    std::string shape_digest;
    std::string names_digest;
    bool boxed = false; // its runs were in a box
};

// A submission as its verdicts see it: a link, or a folder that cannot be read, is not graded;
// otherwise, what it holds.
struct Gradable
{
    std::string link;       // a class's entry that is a link: where it leads
    std::string unreadable; // why the folder cannot be read
    bool denied = false;    // for this user is not permitted to list it or look into it
    Inventory inventory;
    // Of an archive that the check's own bound left not unpacked, the archive and why: a
    // program missing from what was graded in its place is the checker's failure, not missing.
    std::string stopped = {};
    std::string stopped_why = {};
};

// A case's own time bound, for one that takes seconds by nature.
Limits limits_of(const Case& c, const Limits& limits);

// How the program fared: its cases judged against the bounds they ran under, or, where none ran,
// why.
ProgramResult program_result(const Attempt& slot, const Gradable& submission, const Limits& limits);

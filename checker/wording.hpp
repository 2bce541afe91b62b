// The words of a check: the sentences that the reports show about what was found are made here,
// from the codes and the values that locating, building and grading found. The rules and the
// reports read the codes and the values; none of them reads a sentence back.
#pragma once

#include "results.hpp"

#include <cstddef>
#include <string>
#include <vector>

// A file not graded.

// What the words on a file not graded are made from, beyond its code: only what the code needs
// is set.
struct FileFacts
{
    // The programs it is a form of, is named like, or whose names it fits.
    std::vector<std::string> programs = {};
    std::string graded = {}; // the file graded in its place
    std::string error = {};  // what the system said of a folder or a link that cannot be read
    bool moved = false;      // a link that moved while it was looked at
    std::size_t bound = 0;   // the entries a folder, or the submission, is read to
    Foreign foreign = {};    // of a shadowed executable that cannot run here
};

// The file at `path` (from the submission's folder, or a class's entry), not graded for `code`:
// the code, the first programs of the facts and the file graded in its place, and the words.
NotGraded not_graded(const std::string& path, Unlisted code, const FileFacts& facts = {});

// A program that ran no case.

// What the words on a program that ran no case are made from, beyond its code: only what the
// code needs is set.
struct ProgramFacts
{
    std::string program = {};    // its name
    std::string shown = {};      // its file, as the teacher sees it
    std::string link = {};       // where a link leads, as it is written
    std::string error = {};      // what the system said of a folder or a link that cannot be read
    bool moved = false;          // a link that moved while it was looked at
    Foreign foreign = {};        // of an executable that cannot run here
    CopyFailure copy = {};       // of a file that could not be copied in
    std::string compiler = {};   // why the compiler built nothing
    std::string named_like = {}; // a file named like the program, in no place it is looked for
    bool cut_short = false;      // not every file of the submission was looked at
};

// Why the program ran no case, in one line: "gcd-lcm.cpp is a link that cannot be followed (...)".
std::string why_not_run(Unrun code, const ProgramFacts& facts);

// What kind of file an executable is that cannot run here, as it follows "gcd-lcm is": "a
// Windows program (PE), not one for this machine".
std::string foreign_words(const Foreign& foreign);

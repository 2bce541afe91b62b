// Getting a check ready. First what the command line asks graded, read and checked before
// anything is made: the folder (or the one program given in its place), the part of a class,
// the programs with their cases and the outputs that ours give, the compile cache, the
// compiler. Then the scratch folder and the box, tried with one trivial program before any
// student's is built. And --show-box, which says what the box is on this machine.
#pragma once

#include "assignment_setup.hpp"
#include "command_line.hpp"
#include "grade.hpp"
#include "results.hpp"

#include <string>
#include <vector>

struct Setup
{
    std::string given;  // the folder, or one program's file or folder, as the command line has it
    std::string folder; // the folder graded: the one given, or the one that holds the program
    // An archive given in place of the folder: unpacked into the scratch folder, which is then
    // the folder graded.
    std::string archive;
    CheckSettings settings;
    std::vector<std::string> smaller; // the bounds lowered to fit in the memory, for the report
    // The teacher's folders of further cases, and their files of the assignment: never shown
    // in the box.
    std::vector<std::string> case_folders;
    std::vector<std::string> teacher_files;
    bool open_skipped = false; // the cases beyond the exercise are left out
    bool graded = false;       // by an assignment
    Grading grading;
    Dates dates; // of the hand-ins, where the late rule has them
};

// Throws UsageError for what the teacher must mend, and std::runtime_error for a case file
// that cannot be read or an output that our programs cannot give.
Setup read_setup(const CommandLine& line);

// A check's scratch folder, for builds and working folders: this checker's alone, removed at a
// signal that stops the check and when it goes.
class ScratchFolder
{
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const;
    // Removes it at once: before the report, which may take a while to write.
    void remove() const;

  private:
    std::string path_;
};

// The box for the check's programs, in the scratch folder: found (a usage error where none
// starts, unless --no-box), its bounds fitted in the memory, the view every box shares made,
// and one trivial program compiled and run through it.
void ready_the_box(Setup& setup, const std::string& scratch, const CommandLine& line);

// What the result says of the set-up: the folder as given, the bounds weaker than those asked
// for, and the identity of the cases.
void describe_setup(CheckResult& result, const Setup& setup);

// Prints each bound of a run on this machine and what enforces it; the exit status: 0 where the
// box works, 1 otherwise.
int show_box();

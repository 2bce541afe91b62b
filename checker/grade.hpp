// Grading: finds each program of a submission (or of every submission of a class), builds the
// ones handed in as sources, runs every case in a box and judges what each run did.
#pragma once

#include "cases.hpp"
#include "sandbox.hpp"

#include <chrono>
#include <string>
#include <vector>

struct ProgramInfo
{
    std::string name;
    std::string subsystem;
};

// How one case ended. `reason` is empty when it passed, otherwise one of output, exit-status,
// stderr, signal, timeout, output-limit, memory and prompt; `detail` holds the report's lines
// about it (what was typed, expected and actual, where they differ).
struct CaseResult
{
    std::string name;
    std::string input;
    bool passed = false;
    std::string reason;
    std::string summary; // one line: "output differs", "ended by SIGFPE", ...
    std::vector<std::string> detail;
};

// verdict: match, differs, missing, not-executable, compile-error, outside-link (a link that
// leads out of the submission), unreadable (the submission's folder, or the file) or too-large,
// the last six with no case run.
struct ProgramResult
{
    std::string program;
    std::string verdict;
    std::string found;                 // what was graded: "gcd-lcm/main.cpp", ...
    std::string why;                   // for the last three verdicts, one line
    std::vector<std::string> compiler; // the compiler's first error or warning lines
    std::vector<CaseResult> cases;
};

struct SubmissionResult
{
    std::string name;
    std::vector<ProgramResult> programs;
    int matching() const;
};

struct CheckSettings
{
    std::vector<ProgramInfo> programs;   // those graded: the collection, or a selection of it
    std::vector<ProgramInfo> collection; // every program, which tells a submission from a class
    std::vector<CaseFile> files; // every case, ours and the teacher's, one file per program or more
    std::string compiler;
    unsigned jobs = 1;
    Sandbox sandbox;
    std::string scratch; // a private folder for builds and working folders
    Limits limits;       // of each run; a case's own timeout raises its wall-clock bound
    Limits compile_limits{
        .wall = std::chrono::seconds(60), .memory = std::size_t{2} << 30, .open_files = 256};
};

struct CheckResult
{
    bool is_class = false;
    std::vector<SubmissionResult> submissions;
};

// Grades the folder: one submission, or a class whose subfolders are submissions. Throws
// std::runtime_error where our own programs cannot give an expected output.
CheckResult check(const std::string& folder, const CheckSettings& settings);

// Holds one dialogue with the program at a terminal, confined or not, and judges it: the screen
// before anything is typed, that the program then waits, each line typed and the screen after
// it, and the exit status at the end. A screen is waited for up to `bound`.
CaseResult converse(const TerminalDialogue& dialogue, const std::string& path,
                    const Confinement* confinement, std::chrono::milliseconds bound);

// Compiles `source`, which stands in the src/ folder of a folder of its own, and runs it on
// `input` by the very path a submission takes (the box, the limits, the compiler): empty when it
// printed `expected`, otherwise one line that names what failed.
std::string trial_run(const CheckSettings& settings, const std::string& source,
                      const std::string& input, const std::string& expected);

// Runs our own program for every case written without an output, and stores what it printed.
void fill_outputs(std::vector<CaseFile>& files, const std::string& reference, unsigned jobs);

// The compiler flags of our build, in the order they are passed.
std::vector<std::string> build_flags();

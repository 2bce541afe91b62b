// Grading: takes the inventory of a submission (or of every submission of a class), builds the
// programs handed in as sources, runs every case in a box and judges what each run did.
#pragma once

#include "cases.hpp"
#include "collection.hpp"
#include "results.hpp"
#include "runner.hpp"
#include "sandbox.hpp"
#include "submissions.hpp"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct CheckSettings
{
    std::vector<ProgramInfo> programs;   // those graded: the collection, or a selection of it
    std::vector<ProgramInfo> collection; // every program, by which the files are told apart
    std::vector<std::string> subsystems; // every subsystem, whose folders a submission may have
    std::vector<CaseFile> files; // every case, ours and the teacher's, one file per program or more
    std::string compiler;
    unsigned jobs = 1;
    Sandbox sandbox;
    std::string scratch; // a private folder for builds and working folders
    std::string cache;   // the folder that keeps compiles from one grading to the next; none
    bool strict = false; // every case counts, those beyond the exercise too
    bool error_output_fails = true; // a case that writes to standard error fails
    using enum FolderShape;
    FolderShape shape = as_found;
    // The part of a class to grade (from 1), of `shards`; 0: the whole of it.
    std::size_t shard = 0;
    std::size_t shards = 0;
    std::string within;   // one program's file or folder, from the folder graded: that alone
    IntakeOptions intake; // its scratch folder is the settings' own
    // Told, from the workers, each time a run or compile ends: the submissions graded so far, of
    // how many, and an estimate of the seconds left.
    std::function<void(std::size_t done, std::size_t all, double seconds_left)> progress;
    Limits limits; // of each run; a case's own timeout raises its wall-clock bound
    // A compile's bound is its CPU time, which the source decides; the clock allows twice as
    // long, so that a busy machine slows a compile down without failing it.
    // And the program built is 16 MiB at most, a thousand times one of ours: the programs of a
    // class stay in the scratch folder while they run.
    Limits compile_limits{.wall = std::chrono::seconds(120),
                          .cpu = std::chrono::seconds(60),
                          .memory = std::size_t{2} << 30,
                          .file_size = 16 * 1024 * 1024,
                          .open_files = 256};
};

// Grades the folder: one submission, or a class whose subfolders are submissions, compiled and
// run in the settings' box, with compiles kept in their cache. Throws std::runtime_error where
// our own programs cannot give an expected output.
CheckResult check(const std::string& folder, const CheckSettings& settings);

// The same with everything compiled and run by `runner` (the settings' compiler and cache
// unused): the folders of the check are made in the settings' scratch folder all the same.
CheckResult check(const std::string& folder, const CheckSettings& settings, Runner& runner);

// Compiles `source`, which stands in the src/ folder of a folder of its own, and runs it on
// `input` by the very path a submission takes (the box, the limits, the compiler): empty when it
// printed `expected`, otherwise one line that names what failed.
std::string trial_run(const CheckSettings& settings, const std::string& source,
                      const std::string& input, const std::string& expected);

// Runs our own program for every case written without an output, and stores what it printed.
void fill_outputs(std::vector<CaseFile>& files, const std::string& reference, unsigned jobs);

// Building a handed-in source: copying what was handed in into the checker's own folder, and
// compiling the copy in a box.
#pragma once

#include "compare.hpp"
#include "results.hpp"
#include "sandbox.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The flags our own programs are built with, which every handed-in source is compiled with too,
// in the order they are passed.
std::vector<std::string> build_flags();

// Copies a handed-in file, at `relative` within the submission's `folder` as it was resolved,
// into the checker's own folder: empty when it could, otherwise why not. The file is opened
// once, beneath the folder and through no link, and everything is read from that descriptor: a
// file swapped for a link after it was found is not followed.
CopyFailure copy_in(int folder, const std::filesystem::path& relative,
                    const std::filesystem::path& to, bool source);

// How a compile ended, where the end is the source's own doing and so is the same at the next
// grading: it built, or the compiler stopped with errors, used up its CPU time or ran out of
// memory. Any other end is the machine's: the compiler could not be run or was killed from
// outside, the box did not start, the clock stopped a compiler that had not used up its CPU
// time, a disk was full, a header was not found (installing it may mend the source).
enum class Ending
{
    machine,
    built,
    errors,
    cpu_time,
    memory
};

// Why nothing was built, where the end is the source's own.
std::string why_not_built(Ending ending, const Limits& limits);

// What became of one compile. `said` is what the compiler wrote, in which the copy's folder is
// named `inside`.
struct Compiled
{
    bool built = false;
    std::string executable; // where it was built, when it was
    std::string said;
    std::string inside;
    std::string why; // why nothing was built: "the compiler stopped with errors", ...
    Ending ending = Ending::machine; // the source's own end, or the machine's
    // The checker could not carry out the compile: run the compiler, make or take back its
    // folders, or find room for what it writes in the scratch folder's file system. No fault of
    // the source's, nor a compile error.
    bool ours = false;
    std::vector<std::string> read; // the files the compiler read besides the source, as far as
                                   // it wrote them down before it ended
    // What what was built loads (the loader and the libraries), as the loader lists it in a box:
    // its runs' boxes hold copies of their own of these, and show no folder of the machine's.
    // Empty where nothing was built or the loader lists nothing.
    std::vector<std::string> loads;
};

struct Compiler
{
    std::string path;
    const Sandbox* sandbox = nullptr;
    Limits limits;
};

// Compiles the copy of a source that stands in a src/ folder of its own (`copy`), so that what
// is compiled is what was checked; the compiler writes `program` into a folder `out` beside it.
// As root, the folder that holds both is the compilers' user's while it compiles, and root's
// alone after.
Compiled compile(const Compiler& compiler, const std::filesystem::path& copy,
                 const std::string& program);

// The compiler's lines worth showing: from the first error on, or the warnings, ten at most,
// with the copy's folder written as the folder the teacher knows (`shown`, which is empty or
// ends with a slash).
std::vector<std::string> compiler_lines(const std::string& said, const std::string& inside,
                                        const std::string& shown);

// The path a program has in its run: inside a box, where it is bound read-only; without one,
// its own. A program that `loads` files the loader listed (one built here) has a box that holds
// copies of its own of them and of the program, and shows no folder of the machine's; any other
// (an executable handed in, a script) sees the machine's folders.
std::string run_path(Confinement& confinement, const std::string& host, const std::string& name,
                     const std::vector<std::string>& loads = {});

// Copies a file with its mode bits for the owner into a new file `to`; false where it cannot.
bool copy_file(const std::string& from, const std::string& to, mode_t mode);

// The same from a file open for reading, from where its offset stands.
bool copy_file(int from, const std::string& to, mode_t mode);

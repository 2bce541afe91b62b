// Locating: where each program of a submission is, in which of the forms that students hand
// work in, and which of the submission's files are not graded, and why.
#pragma once

#include "collection.hpp"
#include "results.hpp"

#include <filesystem>
#include <string>
#include <vector>

// Where a program of a submission is, and in which form.
struct Located
{
    enum Kind
    {
        executable,
        source,
        not_executable, // no run permission, or a program for another machine
        outside,        // a link whose target lies outside the submission
        broken,         // a link that leads nowhere it can be read: a loop, an unreadable folder
        special,        // not a plain file: a pipe, a socket, a device
        missing
    } kind = missing;
    std::filesystem::path path; // the file, from the submission's folder, every link resolved
    std::string shown;          // the path as the teacher sees it, from the submission's folder
    bool name_differs = false;  // the file is not named as the program is spelt
    std::string target;         // where an outside link leads, as it is written
    std::string error;          // what the system said of a broken link
    bool moved = false;         // a broken link that moved while it was looked at
    Foreign foreign;            // of an executable that cannot run here
};

// What a submission holds: where each program graded is, and every file that is not graded.
struct Inventory
{
    std::vector<Located> programs; // in the order of the programs graded
    std::vector<NotGraded> not_graded;
    bool empty = false;     // no file at all, hidden and ignored ones aside
    bool cut_short = false; // the bound on entries stopped the search
};

// The collection as locating needs it: every program and subsystem, and those graded.
struct Catalogue
{
    std::vector<ProgramInfo> programs;
    std::vector<std::string> subsystems;
    std::vector<ProgramInfo> graded;
};

// A name as it is compared: in lower case, without "-", "_" and blanks ("GCD_LCM" is "gcdlcm").
std::string near_key(const std::string& name);

// Takes the inventory of the submission whose folder is open at `folder`, through that
// descriptor alone. With `within`, a path from the folder, only that file or folder is looked
// at, and nothing else is listed. A file or folder that a pattern of `ignore` matches (see
// ignored_by) is listed as ignored and not looked at, nor into.
Inventory take_inventory(int folder, const Catalogue& catalogue, const std::string& within = "",
                         const std::vector<std::string>& ignore = {});
Inventory take_inventory(const std::filesystem::path& folder, const Catalogue& catalogue,
                         const std::string& within = "",
                         const std::vector<std::string>& ignore = {});

// Whether an entry at the folder's top is named like a program (near names included), like a
// subsystem's folder, or is a src/ folder holding a program's source: then the folder is one
// submission, not a class.
bool looks_like_submission(const std::filesystem::path& folder, const Catalogue& catalogue);

// Whether a class's entry is skipped: hidden, or a folder of an archiver's leftovers.
bool is_hidden(const std::string& name);

// Whether the file is a program's main source, named by its folder: main.cpp, Main.CPP, main.cc.
bool is_main_source(const std::filesystem::path& file);

// The program, of the catalogue's, whose file or folder `path` is when it is given in place of
// a submission, and the path's own form: empty when it is none.
std::string program_of(const std::filesystem::path& path, const Catalogue& catalogue);

// What the executable at `relative` beneath the folder open at `folder` is when it cannot run
// here (a Windows program, one for another machine); `none` when it is a program for this
// machine, or a script.
Foreign foreign_executable(int folder, const std::filesystem::path& relative);

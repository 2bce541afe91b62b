// A flat download: a class handed out as one folder of files whose names carry the student
// ("smithjane_12345_67890_gcd-lcm.cpp", "smithjane_LATE_12345_67890_gcd-lcm.cpp"). The names are
// read by a pattern, the files grouped by student, an on-time and a late file of one name chosen
// between, and each student's files laid out as a submission's folder of their own.
#pragma once

#include "locate.hpp"
#include "results.hpp"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// The pattern a site's file names are read by where the teacher gives none: the student, a
// marker of a late hand-in, the ids, then the file's own name.
inline constexpr const char* kFlatPattern =
    "(?<student>[^_]+)_(?:(?<late>LATE)_)?(?<id>[0-9]+)(?:_[0-9]+)*_(?<file>.+)";

// What of a student's hand-in is graded where a file of one name was handed in both on time
// and late.
enum class LateFiles
{
    ignore,  // the on-time file; the late one is listed as not graded
    use,     // the late file, in place of the on-time one
    separate // the late files as a submission of their own, "<student> (late)"
};

// Checks a pattern as the teacher writes it: a regular expression (RE2's syntax, matched byte by
// byte) that a whole file name must match, with groups named (?<student>...) and (?<file>...)
// (or (?P<...>...)), and optionally (?<id>...) and (?<late>...). Throws UsageError, naming what
// is wrong, for one that is not, or that has a back-reference or a look-around.
void check_flat_pattern(const std::string& written);

// Whether the folder open at `folder` (at `path`) is a flat download by the pattern: it holds no
// folder that holds programs, and most of its plain files are named by the pattern.
bool looks_flat(int folder, const std::filesystem::path& path, const std::string& pattern,
                const Catalogue& catalogue);

// One submission of a flat download, as its files are laid out.
struct FlatSubmission
{
    std::string name; // its folder's, and the submission's: the student's part of the names
    Provenance provenance;
    // Each file laid out: its name in the submission's folder, and its name in the class.
    std::vector<std::pair<std::string, std::string>> files;
    // The student's files of the class that are not laid out, and why (a late one not graded,
    // a second file of one name), named as the class has them.
    std::vector<NotGraded> set_aside;
};

// A flat download read: its submissions, and its entries that are none.
struct FlatClass
{
    std::vector<FlatSubmission> submissions;
    std::vector<NotGraded> skipped;
};

// Reads the entries of the folder open at `folder` (`names`, in order) by the pattern, and
// groups them into submissions as `late` says. Nothing is opened but to be looked at.
FlatClass read_flat_class(int folder, const std::vector<std::string>& names,
                          const std::string& pattern, LateFiles late);

// Lays out the submission's files in a folder of its name, made in the folder open at `into`:
// each copied through a descriptor opened beneath `from` through no link. A file that cannot be
// copied is set aside, with why. Returns the folder's descriptor (-1, and errno, where it cannot
// be made); the caller owns it.
int lay_out(FlatSubmission& submission, int from, int into);

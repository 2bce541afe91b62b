// What was handed in: the submissions of the folder graded, one or a class's, each opened once,
// and the entries of a class that are none.
#pragma once

#include "archive.hpp"
#include "descriptor.hpp"
#include "flat_download.hpp"
#include "locate.hpp"
#include "results.hpp"
#include "verdicts.hpp"

#include <filesystem>
#include <string>
#include <vector>

// How the folder graded is taken.
enum class FolderShape
{
    as_found, // a class unless a program or a subsystem's folder lies at the top
    one_class,
    one_submission
};

// One submission as it is graded: its folder, opened once, through which everything of it is
// read, and why it cannot be graded, if it cannot.
struct Submission : Gradable
{
    std::filesystem::path given; // as the class lists it
    Descriptor folder;           // its folder, opened through no link
    Provenance provenance = {};
    // Of one laid out from a class's files: each file's name in its folder, with its name in
    // the class, which the results show; and the student's files not laid out, and why.
    std::vector<std::pair<std::string, std::string>> named_in_class = {};
    std::vector<NotGraded> set_aside = {};
    // Of one student's folders of a course site's kinds of hand-in, taken in as one: the
    // folders, in order, each laid out by its name in the submission's folder.
    std::vector<std::string> joined = {};
};

// How what was handed in is taken in, beyond the shape of its folder.
struct IntakeOptions
{
    std::string scratch; // where what is taken in is laid out as folders, the check's own
    // The patterns of the files and folders ignored (see ignored_by): within each submission,
    // and the entries of a class.
    std::vector<std::string> ignore;
    // The archive that the folder graded was unpacked from, as given, and the folder it was
    // unpacked into (above its one top folder); empty where a folder is graded.
    std::string archive;
    std::string unpacked;
    UnpackBudget unpack; // what the submissions' archives may unpack, the given one's taken
    // A class of files named by student: read by this pattern (see check_flat_pattern), and
    // taken so whatever it looks like where `flat_forced`; otherwise where it looks so by it.
    std::string flat_pattern = kFlatPattern;
    bool flat_forced = false;
    LateFiles late = LateFiles::ignore;
    bool late_given = false; // --late was given, which means something of a flat class alone
};

// The submissions of the folder at `root`, taken as `shape` says (with `within`, one program's
// file or folder of it, the folder is one submission); what of a class is no submission is
// added to the result's entries skipped, and a folder taken for one submission that looks like
// a class is warned of.
std::vector<Submission> submissions_of(const std::filesystem::path& root, FolderShape shape,
                                       const std::string& within, const Catalogue& catalogue,
                                       const IntakeOptions& intake, CheckResult& result);

// A submission whose folder holds none of the programs graded but one archive at its top (a
// .zip, .tar, .tar.gz, .tgz or .tar.xz) is graded from the archive's contents, unpacked under
// `<scratch>/unpacked`, and its provenance says which archive. An archive beside programs, or
// among others, is listed as not unpacked, and one that cannot be unpacked says why; either way
// the folder is graded as it is. Each inventory is taken already.
void take_in_archives(std::vector<Submission>& submissions, const Catalogue& catalogue,
                      const IntakeOptions& intake);

// Takes the inventory of the submission, through its folder's descriptor, the files of one laid
// out from a class's files named as the class has them, its files set aside listed with them.
void take_inventory_of(Submission& submission, const Catalogue& catalogue,
                       const std::string& within, const std::vector<std::string>& ignore);

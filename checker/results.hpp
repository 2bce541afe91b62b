// What a check found: for every case, program and submission, how it fared. Locating, building
// and judging fill these in; the grader puts them together and the reports read them.
#pragma once

#include "codes.hpp"

#include <cstdint>
#include <string>
#include <vector>

// How much of an expected or actual output, or of standard error, a result keeps and the report
// shows.
inline constexpr std::size_t kShown = 2048;

// How one case ended. What the run showed is held in the fields; `detail` holds the report's
// lines about a failure, made from them by wording.cpp: first the input's, then where the
// outputs were compared what was expected and what came, then the others (where they first
// differ, the standard error, the exit status, ...).
struct CaseResult
{
    std::string name;
    std::string note; // why the case is there, when its file says
    std::string input;
    bool typed = false; // the input was typed at a terminal, in a dialogue, not piped
    bool passed = false;
    // Whether it counts towards the verdict: a case that checks what the exercise leaves open
    // counts only in a strict grading.
    bool counted = true;
    // Kept from the students: what they read of it is its name and how it ended.
    bool hidden = false;
    double points = 1; // what it is worth beside the program's other cases
    Reason reason = Reason::none;
    std::string summary; // one line: "output differs", "ended by SIGFPE", ...
    std::vector<std::string> detail;
    // What makes two failures the same, as a digest: the reason and, for an output, the bytes
    // that differ once what the two have in common at either end is taken away. Empty when it
    // passed.
    std::string difference;
    // Where an output differs: the first bytes of what was expected and of what came (kShown at
    // most), their whole sizes, the offset of the first byte that differs, and its line and
    // column, counted from 1 (0 where they are not known).
    std::string expected;
    std::string actual;
    std::size_t expected_size = 0;
    std::size_t actual_size = 0;
    std::size_t differs_at = 0;
    std::size_t differs_line = 0;
    std::size_t differs_column = 0;
    bool compared = false; // the fields above are set
    // What the run wrote to standard error: its first bytes (kShown at most), and how many.
    std::string error_output;
    std::size_t error_size = 0;
    int exit_code = 0;  // the exit status, where the run exited with one other than 0
    int signal = 0;     // the signal that ended the run, where that is why the case failed
    double seconds = 0; // how long the run took, wall clock

    // How many of the first lines of `detail` say what the fields say: the input's, and the two
    // outputs' where they were compared. A report that shows those from the fields shows the
    // lines after them as they are.
    std::size_t lines_of_fields() const
    {
        const std::size_t of_fields = compared ? 3 : 1;
        return detail.size() < of_fields ? detail.size() : of_fields;
    }
};

struct ProgramResult
{
    std::string program;
    Verdict verdict = Verdict::missing;
    std::string found;         // what was graded, from the submission's folder: "gcd-lcm/main.cpp"
    bool name_differs = false; // the file is not named as the program is spelt
    std::string why;           // for a verdict with no case run, one line
    Unrun code = Unrun::none;  // and why, as a code
    // Of a program whose cases ran in a box: what that box shared with others, where it showed
    // the machine's folders.
    Shared shared = Shared::none;
    std::vector<std::string> compiler; // the compiler's first error or warning lines
    std::vector<CaseResult> cases;
    // Of a source: digests of its bytes, of its tokens (no comment, no blank), and of its tokens
    // with each name and literal one of its kind (source_shape.hpp).
    std::string source_digest;
    std::string shape_digest;
    std::string names_digest;
    // The cases that would count, and their points together, where none ran: what the program
    // is graded out of even where it is missing or does not compile.
    std::size_t counting = 0;
    double counting_points = 0;

    // The cases that count, and of them those that passed; and the same of the others.
    std::size_t counted() const;
    std::size_t counted_passed() const;
    std::size_t open() const;
    std::size_t open_passed() const;
    // What it is graded out of: the cases that count, and their points, whether they ran or not.
    std::size_t out_of() const;
    double points_out_of() const;
};

// A file that a submission holds but that was not graded, and why: as a code, which the rules
// and the reports read, and in words, which wording.cpp makes of the code.
struct NotGraded
{
    std::string path; // from the submission's folder
    std::string why;
    Unlisted code = Unlisted::unknown;
    // Left out where they say nothing: the program it is a form of, is named like, or whose name
    // it fits; the file graded in its place, or the second program its name fits.
    std::string program = {};
    std::string other = {};
};

// What kind of file an executable is that cannot run here; `none` where it can (a program for
// this machine, or a script).
struct Foreign
{
    enum Kind
    {
        none,
        empty,   // no byte at all
        windows, // a PE program
        macos,   // a Mach-O program
        unknown, // neither a program nor a script
        elf      // a program for another machine, or of another width
    } kind = none;
    int machine = 0;     // of an ELF program, its e_machine
    bool wide = false;   // of an ELF program, 64 bits
    int own_machine = 0; // this machine's e_machine
};

// Why a handed-in file could not be copied in to be run or compiled; empty where it was.
struct CopyFailure
{
    Unrun why = Unrun::none; // unreadable, not_plain, too_large, not_copied or grew
    std::string error = {};  // what the system said, of a file that cannot be read
    std::uintmax_t size = 0; // of a file too large, and the bound it is over
    std::uintmax_t bound = 0;
    bool source = false; // the bound is a source's, not a program's

    bool empty() const
    {
        return why == Unrun::none;
    }
};

// What the names a course site gives, or a repository, tell of who handed a submission in and
// how: each empty (or false) where nothing tells it.
struct Provenance
{
    std::string student;      // the student's name, as the site writes it
    std::string id;           // the student's id at the site
    std::string commit;       // the commit graded, where the submission is a git repository
    std::string committed;    // when that commit was made: ISO 8601 with its offset from UTC
    bool marked_late = false; // the site marked the hand-in late
    std::string from;         // what was graded in place of a folder: an archive, a site's files
    // Of a flat download's late files graded as a submission of their own (--late separate):
    // the name of the student's on-time submission, whose date in the file of dates is theirs
    // too and whose row of the CSV holds them.
    std::string late_of;
    // Of a flat download, whose site marks each file on time or late: that every file graded was
    // marked on time (marked_late says that some were late).
    bool marked_on_time = false;
    // Of a flat download's submission graded from on-time files alone, whose student handed in
    // late files too: the student's date in the file of dates is their late files', and this one
    // is on time, as the site marks it, unless the file dates the late files' submission itself.
    bool late_files_apart = false;
};

struct SubmissionResult
{
    std::string name;
    std::vector<ProgramResult> programs;
    std::vector<NotGraded> not_graded;
    bool empty = false; // nothing was handed in at all
    // When it was handed in, as the teacher's file of dates has it, and as seconds since
    // 1970-01-01 UTC; empty where the check has no date for it.
    std::string handed_in = {};
    std::int64_t handed_in_at = 0;
    bool dated_by_commit = false; // those are its commit's, the file of dates not naming it
    Provenance provenance = {};
    std::size_t matching() const;
};

// Submissions that handed in sources of one program as alike as `alike` says, two or more, in
// the order of the class.
struct Identical
{
    std::string program;
    Alike alike = Alike::byte_for_byte;
    std::vector<std::string> submissions;
};

// The groups of submissions that share a source, program by program, each likeness in its
// order, and the groups of one likeness in the order of their first submissions. A looser
// likeness that holds no more than a stricter one is not told again: five copies byte for byte
// are one group, not three.
std::vector<Identical> identical_sources(const std::vector<SubmissionResult>& submissions,
                                         const std::vector<std::string>& programs);

// How an assignment turns a program's cases into points.
struct ProgramPoints
{
    std::string program;
    double points = 1; // the most it earns
    // All of them where every case that counts matches, none otherwise; else in proportion to
    // the points of the cases that count and match.
    bool all_or_nothing = false;
};

// How a hand-in after the deadline loses points.
struct LateRule
{
    std::string deadline;         // as the assignment writes it
    std::int64_t deadline_at = 0; // seconds since 1970-01-01 UTC
    double per_day = 0;           // the share of the maximum taken for each day or part of one
    double cap = 1;               // the share of the maximum that a late hand-in earns at most
    std::string dates;            // the file that says when each submission was handed in
};

// An assignment's rules, as a check applies them: the points of each program, the pass mark,
// the late rule.
struct Grading
{
    std::string assignment; // the file, as given
    std::string title;
    std::vector<ProgramPoints> programs; // of the check's programs, in their order
    // The pass mark: in points, or as a share of the maximum.
    double pass = 1;
    bool pass_is_share = true;
    bool late = false;
    LateRule late_rule;
    bool error_output_fails = true; // a case that writes to standard error fails
    bool open_skipped = false;      // the cases beyond the exercise were not run
};

struct CheckResult
{
    std::string folder; // what was checked, as it was given
    // The lines that say which bounds of this machine are weaker than the box's.
    std::vector<std::string> weaker;
    std::string cases_identity; // a digest of every case graded against
    std::size_t shard = 0;      // the part graded (from 1), of `shards`; 0: the whole
    std::size_t shards = 0;
    bool is_class = false;
    std::vector<std::string> programs; // those graded
    bool strict = false;               // every case counted
    bool open_skipped = false;         // the cases beyond the exercise were not run
    std::vector<SubmissionResult> submissions;
    std::vector<NotGraded> skipped; // entries of a class that are no submission
    std::vector<std::string> warnings;
    std::vector<Identical> identical;
    bool graded = false; // by an assignment, whose rules `grading` holds
    Grading grading;
};

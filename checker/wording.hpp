// The words of a check: every sentence that the reports show about what was found is made here,
// from the codes and the values that locating, building, judging and grading found. The rules
// and the reports read the codes and the values; none of them reads a sentence back.
#pragma once

#include "provenance.hpp"
#include "results.hpp"
#include "scores.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Bytes and quantities as the reports write them.

// One output as the report shows it: escaped on one line, cut after kShown bytes; `kept` is
// what was kept of an output of `size` bytes in all.
std::string shown_output(const std::string& kept, std::size_t size);

// "SIGFPE (Floating point exception)".
std::string signal_name(int signal);

// "2.5 s".
std::string seconds(std::chrono::milliseconds bound);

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

    // The pattern it is ignored by.
    std::string pattern = {};
};

// The file at `path` (from the submission's folder, or a class's entry), not graded for `code`:
// the code, the first programs of the facts and the file graded in its place, and the words.
NotGraded not_graded(const std::string& path, Unlisted code, const FileFacts& facts = {});

// How many files of a submission were ignored, as the check was told: "2 files ignored, as the
// check was told".
std::string ignored_count(std::size_t count);

// What a submission was graded from in place of its folder: "graded from work.zip".
std::string graded_from(const std::string& from);

// Why an archive could not be unpacked: the entry at fault, what libarchive or the system said,
// and the bound reached, where the fault has them; of a bound that is the check's, for all its
// archives together (`checks`), that the check stopped it, not the archive.
std::string archive_fault_words(ArchiveFault fault, const std::string& entry,
                                const std::string& said, std::uint64_t bound, bool checks = false);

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
    std::string named_like = {}; // a file named like the program that is graded as none of it
    bool cut_short = false;      // not every file of the submission was looked at

    // What the file named like the program is: named_like (in no place it is looked for),
    // c_source, other_extension, or denied_folder (a folder this user may not read).
    Unlisted named_as = Unlisted::named_like;
};

// Why the program ran no case, in one line: "gcd-lcm.cpp is a link that cannot be followed (...)".
std::string why_not_run(Unrun code, const ProgramFacts& facts);

// What kind of file an executable is that cannot run here, as it follows "gcd-lcm is": "a
// Windows program (PE), not one for this machine".
std::string foreign_words(const Foreign& foreign);

// What the box of a program's runs shared with other boxes, as it follows the program's line
// ("; ..."); empty where it shared nothing.
std::string shared_words(Shared code);

// The one-line summary of a failing case; of a run the checker could not carry out, twice, with
// why, as the run layer says it (without the line's end it may close with).
std::string checker_failed(const std::string& failure);
// What a student reads of a case or a program that the checker failed on: nothing of why, which
// may name the checker's own files.
std::string checker_failed_for_student();
std::string still_running(std::chrono::milliseconds bound);
std::string cpu_time_used(long seconds); // "used more than 60 s of CPU time", of any run
std::string over_cpu_time(long seconds);
std::string over_output(std::size_t bound);
std::string out_of_memory(std::size_t bound);
std::string ended_by(int signal);
std::string output_differs();
std::string exit_status_though_it_matches(int code);
std::string error_output_though_it_matches();
// At a terminal, where `line` lines have been typed (0: before anything is typed).
std::string screen_differs(std::size_t line);
std::string not_waiting(std::size_t line);
std::string running_after_the_last_line();
std::string exit_status(int code);

// The report's lines on a failing case, from its fields.

// "input:" or "typed:", as the input was given.
const char* input_label(const CaseResult& c);

// The first line: the input, as it was given.
std::string input_line(const CaseResult& c);

// The lines of a comparison, once the fields are set: what was expected, what came, where they
// first differ, and from the whole of both (`expected`, and `kept` of what came) the bytes
// around that and a note on the final newline.
std::vector<std::string> comparison_lines(const CaseResult& c, const std::string& expected,
                                          const std::string& kept);

// What came before a run was stopped, where it was not compared: `kept` of `size` bytes.
std::string so_far_line(const std::string& kept, std::size_t size);

// What the run wrote to standard error, and its exit status, from the fields.
std::string error_line(const CaseResult& c);
std::string exit_line(const CaseResult& c);

// How a report that marks bytes marks those from the first that differs on.
struct Marks
{
    std::string start;
    std::string end;
};

// The comparison's lines of what was expected and of what came, marked.
std::string expected_line(const CaseResult& c, const Marks& marks);
std::string actual_line(const CaseResult& c, const Marks& marks);

// The JUnit file's messages: the reason or the verdict once, then what the report says of it
// without saying it again ("output: differs at line 1, column 8", "not-executable: sum-two has
// no run permission (chmod +x sum-two)").
std::string junit_message(const CaseResult& c);
std::string junit_message(const ProgramResult& p);

// The cases named under a difference shown, whose outputs first differ in the same place and
// the same way: "and 2 more cases differ the same way: ".
std::string differ_the_same_way(std::size_t cases);

// How alike the sources of a group are: "byte for byte", "the same but for names".
const char* alike_words(Alike alike);

// Points.

// What an assignment grades by, in lines: its points and pass mark, its late rule, the cases
// it leaves out or does not fail. For a student, without the teacher's files.
std::vector<std::string> grading_lines(const Grading& grading, bool for_student);

// A submission's points, one line: in all, late days, and whether it passed.
std::string points_line(const SubmissionScore& score, const Grading& grading);
// The cases the checker could not carry out, twice, of the submissions named, and what the
// teacher is to do: one line, the names after it.
std::string checker_failed_line(std::size_t cases, std::size_t submissions);
// After a program's count of cases that match: how many the checker failed on, where any.
std::string not_graded_words(std::size_t cases);
// How many submissions reach the pass mark, and how many the checker failed on, which have no
// grade: "8 of 10 submissions reach the pass mark; 2 are not graded (the checker failed)".
std::string pass_mark_words(std::size_t passed, std::size_t submissions, std::size_t incomplete);
// After a program's count of passes in a summary: of how many submissions the checker failed on
// it, where any (" (2 not graded)").
std::string passes_not_graded(std::size_t submissions, std::size_t graded);
// Why --autograder-json wrote no file where the checker failed on a case.
std::string no_autograder_results(const std::string& file);
// Whether it passed, in a column: "yes", "no", or "incomplete" where the checker failed on a case.
std::string passed_word(const SubmissionScore& score);

// The points of each of its programs: "countdown 2/2".
std::vector<std::string> program_points(const SubmissionScore& score, const SubmissionResult& s);

// A case's points in its line of the autograder's file: "2 of 2 points".
std::string points_of(double points, double most);

// Who handed a submission in, and when.

// A submission as the reports name it: its student, with the id, where a course site named
// its folder ("Ann Lee (123456)"); else its folder's name.
std::string shown_name(const SubmissionResult& s);

// What its repository and its course site say of it, a line each: "commit 0123456789ab,
// committed 2027-01-15T23:59:00+01:00", "marked late by the course site".
std::vector<std::string> provenance_lines(const SubmissionResult& s);

// The warning on a submission whose repository's commit was not read.
std::string repository_warning(const std::string& submission, const RepositoryRead& read);

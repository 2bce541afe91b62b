#include "wording.hpp"

#include "compare.hpp"
#include "units.hpp"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <elf.h>
#include <sstream>

namespace
{

std::string size_text(std::size_t bytes)
{
    return bytes == 1 ? "1 byte" : std::to_string(bytes) + " bytes";
}

// "ab-c", "ab-c and a-bc", "ab-c, a-bc and abc".
std::string listed(const std::vector<std::string>& names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); i++)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

// Why a link cannot be followed.
std::string link_fault(const std::string& error, bool moved)
{
    return moved ? "it moved while it was looked at" : error;
}

std::string was_graded(const std::string& graded)
{
    return " (" + graded + " was graded)";
}

// Why a folder is not looked into, or a file not read, where this user is not permitted to.
std::string permission_words(bool folder)
{
    return folder ? ": permission denied (a folder needs r and x; chmod -R a+rX)"
                  : ": permission denied (chmod a+r)";
}

// Why a C source is not graded, as the file not graded and the missing program's line say it.
constexpr const char* kCppOnly = "the course's programs are C++ (.cpp)";

std::string unlisted_words(Unlisted code, const FileFacts& facts)
{
    const std::string program = facts.programs.empty() ? "" : facts.programs.front();
    switch (code)
    {
    case Unlisted::unknown:
    case Unlisted::count:
        break;
    case Unlisted::hidden:
        return "hidden";
    case Unlisted::ignored:
        return "ignored, for it matches " + facts.pattern;
    case Unlisted::not_a_folder:
        return "a file at the class's top, not a submission's folder";
    case Unlisted::too_deep:
        return "a folder too deep to be looked into";
    case Unlisted::unreadable_folder:
        return "a folder that cannot be read (" + facts.error + ")";
    case Unlisted::denied_folder:
        return "a folder that cannot be read" + permission_words(true);
    case Unlisted::crowded_folder:
        return "a folder of more than " + std::to_string(facts.bound) +
               " entries (a build's, a library's?), not looked into";
    case Unlisted::too_many_entries:
        return "not looked into: the submission holds more than " + std::to_string(facts.bound) +
               " entries";
    case Unlisted::ambiguous:
        return "its name fits " + listed(facts.programs) + "; it is graded as neither";
    case Unlisted::named_like:
        return "named like " + program + ", but not where " + program +
               " is looked for (see the forms in the README)";
    case Unlisted::no_program:
        return "no program of that name";
    case Unlisted::c_source:
        return std::string("a C source: ") + kCppOnly;
    case Unlisted::other_extension:
        return "named like " + program + ", but not .cpp";
    case Unlisted::outside_link:
        return "a link out of the folder";
    case Unlisted::broken_link:
        return "a link that cannot be followed (" + link_fault(facts.error, facts.moved) + ")";
    case Unlisted::special:
        // Beside a form of the program that is graded, what it is not is enough.
        return facts.graded.empty() ? "not a plain file (a pipe, a socket or a device)"
                                    : "not a plain file";
    case Unlisted::not_selected:
        return program + " is not among the programs graded";
    case Unlisted::shadowed:
        return (facts.foreign.kind != Foreign::none
                    ? foreign_words(facts.foreign)
                    : std::string("an executable shadowed by a source, often a stale build")) +
               was_graded(facts.graded);
    case Unlisted::second_source:
        return "another source of " + program + was_graded(facts.graded);
    case Unlisted::second_form:
        return "another form of " + program + was_graded(facts.graded);
    case Unlisted::not_unpacked:
        return "an archive that could not be unpacked: " + facts.error;
    case Unlisted::archive_beside:
        return "an archive, not unpacked: the folder holds programs of its own";
    case Unlisted::one_of_archives:
        return "one of " + std::to_string(facts.bound) +
               " archives in a folder that holds no program: which to grade is not clear, and "
               "none was unpacked";
    case Unlisted::no_student:
        return "a file at the class's top whose name fits no student's file";
    case Unlisted::not_a_file:
        return "not a plain file (a folder, a link), at the top of a class of files";
    case Unlisted::unsafe_name:
        return "its student's or file's part (empty, \".\" or \"..\") names no file of its own";
    case Unlisted::late:
        return facts.graded.empty() ? "handed in late, not graded (--late use grades it)"
                                    : "handed in late, not graded (" + facts.graded +
                                          ", on time, was graded; --late use grades the late one)";
    case Unlisted::replaced_by_late:
        return "handed in on time, replaced by " + facts.graded + ", handed in late (--late use)";
    case Unlisted::same_name:
        return "a second file of the same name (" + facts.graded + " was taken)";
    case Unlisted::not_taken:
        return "cannot be taken out of the class's folder (" + facts.error + ")";
    }
    return "";
}

// What a file named like a missing program is, as the program's line says it after the file's
// name.
std::string named_as_words(Unlisted code)
{
    if (code == Unlisted::c_source)
        return std::string(" is a C source, and ") + kCppOnly;
    if (code == Unlisted::other_extension)
        return " is named like it, but not .cpp";
    if (code == Unlisted::denied_folder)
        return " cannot be read" + permission_words(true);
    if (code == Unlisted::not_unpacked)
        return ", which may hold it, could not be unpacked (see the files not graded)";
    return " is named like it (see the files not graded)";
}

// The name of a machine of ELF's e_machine, and whether it says its width.
struct Machine
{
    int code;
    const char* name;
    bool with_width;
};

constexpr Machine kMachines[] = {
    {EM_386, "32-bit x86", true},     {EM_X86_64, "x86-64", false},
    {EM_ARM, "32-bit ARM", true},     {EM_AARCH64, "64-bit ARM (AArch64)", true},
    {EM_RISCV, "RISC-V", false},      {EM_PPC, "PowerPC", false},
    {EM_PPC64, "PowerPC", false},     {EM_MIPS, "MIPS", false},
    {EM_S390, "IBM Z (s390)", false},
};

Machine machine(int code)
{
    for (const Machine& m : kMachines)
        if (m.code == code)
            return m;
    return {code, nullptr, false};
}

std::string machine_name(const Machine& m)
{
    return m.name != nullptr ? m.name : "machine " + std::to_string(m.code);
}

// The words after a reason or verdict, without saying it again: "output: differs at line 1,
// column 8", not "output: output differs"; "memory: ran out (the limit is 1 GiB)". The
// sentences it shortens are those made here.
std::string message(const std::string& reason, const std::string& said)
{
    std::string words = reason;
    for (char& ch : words)
        ch = ch == '-' ? ' ' : ch;
    std::string rest = said;
    if (rest.starts_with(words + " "))
        rest = rest.substr(words.size() + 1);
    else if (rest.starts_with("ran out of " + words))
        rest = "ran out" + rest.substr(std::string("ran out of ").size() + words.size());
    return reason + ": " + rest;
}

// One output, as a comparison's line shows it: kept to the first kShown bytes, of `size` in
// all, with the bytes from `at` on marked.
std::string marked_output(const std::string& kept, std::size_t size, std::size_t at,
                          const Marks& marks)
{
    if (size == 0)
        return "(empty)";
    const std::size_t cut = std::min(at, kept.size());
    std::string text = escaped(kept.substr(0, cut)) + marks.start +
                       escaped(kept.substr(cut), kShown > cut ? kShown - cut : 0) + marks.end;
    if (size > kShown)
        text += " (" + std::to_string(size) + " bytes in all)";
    return text;
}

} // namespace

std::string shown_output(const std::string& kept, std::size_t size)
{
    if (size == 0)
        return "(empty)";
    // What is kept may be the first kShown bytes alone: the cut is marked where there were more.
    std::string text = escaped(kept.substr(0, kShown));
    if (size > kShown || kept.size() > kShown)
        text += "...";
    if (size > kShown)
        text += " (" + size_text(size) + " in all)";
    return text;
}

std::string signal_name(int signal)
{
    const char* abbreviation = sigabbrev_np(signal);
    const char* description = sigdescr_np(signal);
    std::string name = abbreviation != nullptr ? std::string("SIG") + abbreviation
                                               : "signal " + std::to_string(signal);
    return description != nullptr ? name + " (" + description + ")" : name;
}

std::string seconds(std::chrono::milliseconds bound)
{
    std::ostringstream text;
    text << static_cast<double>(bound.count()) / 1000 << " s";
    return text.str();
}

NotGraded not_graded(const std::string& path, Unlisted code, const FileFacts& facts)
{
    NotGraded file{path, unlisted_words(code, facts), code, "", facts.graded};
    if (!facts.programs.empty())
        file.program = facts.programs.front();
    if (facts.graded.empty() && facts.programs.size() > 1)
        file.other = facts.programs[1];
    return file;
}

std::string ignored_count(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " file" : " files") +
           " ignored, as the check was told";
}

std::string archive_fault_words(ArchiveFault fault, const std::string& entry,
                                const std::string& said, std::uint64_t bound, bool checks)
{
    if (checks && (fault == ArchiveFault::too_large || fault == ArchiveFault::too_many_entries))
        return "the check's own bound of " +
               (fault == ArchiveFault::too_large ? size_in_units(bound)
                                                 : std::to_string(bound) + " entries") +
               ", for all the archives it unpacks together, was reached by it and the archives "
               "before it: the check stopped it, not the archive (grade it on its own)";
    switch (fault)
    {
    case ArchiveFault::none:
        break;
    case ArchiveFault::unreadable:
        return "it cannot be read (" + said + ")";
    case ArchiveFault::broken:
        return "it is damaged, cut short or of no form that is unpacked (" + said + ")";
    case ArchiveFault::too_large:
        return "it unpacks to more than " + size_in_units(bound) + ", an archive bomb's doing";
    case ArchiveFault::too_many_entries:
        return "it holds more than " + std::to_string(bound) +
               " entries, each folder its paths make counted";
    case ArchiveFault::too_deep:
        return entry + " lies more than " + std::to_string(bound) + " folders deep";
    case ArchiveFault::absolute:
        return entry + " has an absolute path";
    case ArchiveFault::climbs:
        return entry + " climbs out of it (..)";
    case ArchiveFault::link:
        return entry + " is a link, and links are not unpacked";
    case ArchiveFault::special:
        return entry + " is a device, a FIFO or a socket";
    case ArchiveFault::twice:
        return entry + " is in it twice";
    case ArchiveFault::unwritable:
        return entry + " cannot be written in the scratch folder (" + said + ")";
    }
    return "";
}

std::string graded_from(const std::string& from)
{
    return "graded from " + from;
}

std::string shared_words(Shared code)
{
    switch (code)
    {
    case Shared::none:
    case Shared::count:
        return "";
    case Shared::handed_in:
        return "an executable handed in: its box showed the machine's /usr, read-only, as "
               "every such box does, and shared its page cache with them";
    case Shared::unlisted:
        return "the loader listed nothing that it loads: its box showed the machine's /usr, "
               "read-only, and shared its page cache with every such box";
    }
    return "";
}

std::string foreign_words(const Foreign& foreign)
{
    switch (foreign.kind)
    {
    case Foreign::none:
        break;
    case Foreign::empty:
        return "an empty file, not a program";
    case Foreign::windows:
        return "a Windows program (PE), not one for this machine";
    case Foreign::macos:
        return "a macOS program (Mach-O), not one for this machine";
    case Foreign::unknown:
        return "neither a program for this machine nor a script (no ELF header and no #! line)";
    case Foreign::elf:
    {
        const Machine its = machine(foreign.machine);
        const std::string width = foreign.wide ? "64-bit " : "32-bit ";
        return "a Linux program for " + (its.with_width ? "" : width) + machine_name(its) +
               ", not for this machine (" + machine_name(machine(foreign.own_machine)) + ")";
    }
    }
    return "";
}

std::string why_not_run(Unrun code, const ProgramFacts& facts)
{
    const std::string& shown = facts.shown;
    const std::string& name = facts.program;
    switch (code)
    {
    case Unrun::none:
    case Unrun::count:
        break;
    case Unrun::submission_link:
        return "the submission is a link to " + facts.link + "; it is not graded";
    case Unrun::submission_unreadable:
        return "the submission's folder cannot be read (" + facts.error + ")";
    case Unrun::submission_denied:
        return "the submission's folder cannot be read" + permission_words(true);
    case Unrun::unreadable:
        return shown + " cannot be read (" + facts.copy.error + ")";
    case Unrun::denied:
        return shown + " cannot be read" + permission_words(false);
    case Unrun::not_plain:
        return shown + " cannot be read (not a plain file)";
    case Unrun::too_large:
        return shown + " is " + std::to_string(facts.copy.size) + " bytes, more than the " +
               size_in_units(static_cast<std::size_t>(facts.copy.bound)) + " " +
               (facts.copy.source ? "a source" : "a program") + " may have";
    case Unrun::not_copied:
        return shown + " cannot be copied into the scratch folder";
    case Unrun::grew:
        return shown + " grew past the bound while it was copied";
    case Unrun::special:
        return shown + " is not a plain file (a pipe, a socket or a device)";
    case Unrun::broken_link:
        return shown + " is a link that cannot be followed (" +
               link_fault(facts.error, facts.moved) + ")";
    case Unrun::outside_link:
        return shown + " is a link to " + facts.link + ", outside the submission; it is not graded";
    case Unrun::missing:
    {
        std::string why = "no " + name + ".cpp, " + name + "/main.cpp, executable " + name +
                          " or other form of it";
        if (!facts.named_like.empty())
            why += "; " + facts.named_like + named_as_words(facts.named_as);
        if (facts.cut_short)
            why += "; not every file of the submission was looked at";
        return why;
    }
    case Unrun::foreign:
        return shown + " is " + foreign_words(facts.foreign);
    case Unrun::no_permission:
        return shown + " is not executable (no run permission; chmod +x " + shown + ")";
    case Unrun::compile_error:
        return shown + ": " + facts.compiler;
    case Unrun::checker:
        return checker_failed(shown + ": " + facts.compiler);
    }
    return "";
}

std::string checker_failed(const std::string& failure)
{
    // A message taken from a tool's standard error ends its line.
    const std::size_t end = failure.find_last_not_of(" \t\r\n");
    const std::string said = end == std::string::npos ? "" : failure.substr(0, end + 1);
    return "not graded: the checker failed, not the program: " + said;
}

std::string checker_failed_for_student()
{
    return "not graded: the checker failed, which is no fault of the program; it will be graded "
           "again";
}

std::string still_running(std::chrono::milliseconds bound)
{
    return "still running after " + seconds(bound) + ", stopped";
}

std::string cpu_time_used(long seconds)
{
    return "used more than " + std::to_string(seconds) + " s of CPU time";
}

std::string over_cpu_time(long seconds)
{
    return cpu_time_used(seconds) + ", stopped";
}

std::string over_output(std::size_t bound)
{
    return "more than " + size_in_units(bound) + " of output, stopped";
}

std::string out_of_memory(std::size_t bound)
{
    return "ran out of memory (the limit is " + size_in_units(bound) + ")";
}

std::string ended_by(int signal)
{
    // A division or a remainder by zero traps: at run time as SIGFPE, and where the compiler
    // sees it coming at -O2 it may put a trap instruction in its place, hence SIGILL.
    const std::string ended = "ended by " + signal_name(signal);
    if (signal == SIGFPE)
        return ended + ": a division or remainder by zero is the usual cause";
    if (signal == SIGILL)
        return ended + ": a division or remainder by zero is the usual cause (the compiler may "
                       "turn one into a trap at -O2)";
    return ended;
}

std::string output_differs()
{
    return "output differs";
}

std::string exit_status_though_it_matches(int code)
{
    return "exit status " + std::to_string(code) + ", though the output matches";
}

std::string error_output_though_it_matches()
{
    return "wrote to standard error, though the output matches";
}

std::string screen_differs(std::size_t line)
{
    return "the screen " +
           (line == 0 ? std::string("before anything is typed")
                      : "after typing line " + std::to_string(line)) +
           " is not what it must be";
}

std::string not_waiting(std::size_t line)
{
    return "not waiting for input " + (line == 0 ? std::string("before anything is typed")
                                                 : "after line " + std::to_string(line));
}

std::string running_after_the_last_line()
{
    return "still running after the last line, stopped";
}

std::string exit_status(int code)
{
    return "exit status " + std::to_string(code);
}

const char* input_label(const CaseResult& c)
{
    return c.typed ? "typed:" : "input:";
}

std::string input_line(const CaseResult& c)
{
    return std::string(input_label(c)) + "    " + shown_output(c.input, c.input.size());
}

std::vector<std::string> comparison_lines(const CaseResult& c, const std::string& expected,
                                          const std::string& kept)
{
    std::vector<std::string> lines = {"expected: " + shown_output(c.expected, c.expected_size),
                                      "actual:   " + shown_output(c.actual, c.actual_size),
                                      "first difference: line " + std::to_string(c.differs_line) +
                                          ", column " + std::to_string(c.differs_column)};
    // Past the first few bytes the difference is shown where it lies, too.
    if (c.differs_at > 40)
    {
        lines.push_back("  expected there: " + around(expected, c.differs_at));
        lines.push_back("  actual there:   " + around(kept, c.differs_at));
    }
    if (kept.size() == c.actual_size)
    {
        const std::string note = final_newline_note(expected, kept);
        if (!note.empty())
            lines.push_back(note);
    }
    return lines;
}

std::string so_far_line(const std::string& kept, std::size_t size)
{
    return "output so far: " + shown_output(kept, size);
}

std::string error_line(const CaseResult& c)
{
    return "standard error: " + shown_output(c.error_output, c.error_size);
}

std::string exit_line(const CaseResult& c)
{
    return exit_status(c.exit_code);
}

std::string expected_line(const CaseResult& c, const Marks& marks)
{
    return "expected: " + marked_output(c.expected, c.expected_size, c.differs_at, marks);
}

std::string actual_line(const CaseResult& c, const Marks& marks)
{
    return "actual:   " + marked_output(c.actual, c.actual_size, c.differs_at, marks);
}

std::string junit_message(const CaseResult& c)
{
    std::string said = c.summary;
    if (c.reason == Reason::output && c.compared && c.differs_line > 0)
        said = "output differs at line " + std::to_string(c.differs_line) + ", column " +
               std::to_string(c.differs_column);
    const std::string words = message(name_of(c.reason), said);
    return c.counted ? words : "beyond the exercise, not counted: " + words;
}

std::string junit_message(const ProgramResult& p)
{
    // An executable without its run permission is said the way a JUnit reader's line reads.
    const std::string why = p.code == Unrun::no_permission && !p.found.empty()
                                ? p.found + " has no run permission (chmod +x " + p.found + ")"
                                : p.why;
    return message(name_of(p.verdict), why);
}

std::vector<std::string> grading_lines(const Grading& grading, bool for_student)
{
    double most = 0;
    for (const ProgramPoints& p : grading.programs)
        most += p.points;
    const std::string title = grading.title.empty() ? "" : " (" + grading.title + ")";
    const double mark = pass_mark(grading, most);
    std::vector<std::string> lines = {
        (for_student ? "graded" + title : "graded by " + grading.assignment + title) + ": " +
        points_text(most) + (most == 1 ? " point" : " points") + ", pass mark " +
        points_text(mark) +
        (grading.pass_is_share ? " (" + share_text(grading.pass) + " of them)" : "")};
    if (grading.late)
    {
        const LateRule& late = grading.late_rule;
        std::string rule = "late after " + late.deadline;
        if (late.per_day > 0)
            rule +=
                ": " + share_text(late.per_day) + " of the points off a day, part of a day as one";
        if (late.cap < 1)
            rule += std::string(late.per_day > 0 ? "; " : ": ") + "a late hand-in earns at most " +
                    share_text(late.cap) + " of the points";
        if (!for_student)
            rule += " (dates from " + late.dates + ")";
        lines.push_back(rule);
    }
    if (grading.open_skipped)
        lines.push_back("the cases beyond the exercise are not run");
    if (!grading.error_output_fails)
        lines.push_back("writing to standard error fails no case: it is shown");
    return lines;
}

namespace
{

// Where the cap, not the days, decided what a late hand-in earns: " (a late hand-in earns 7 at
// most)"; empty where it did not.
std::string capped_words(const SubmissionScore& score, const LateRule& late)
{
    const double cap = hundredths(late.cap * score.most);
    const double by_days =
        hundredths(late.per_day * static_cast<double>(score.late_days) * score.most);
    if (score.penalty > by_days + 1e-9 && score.points <= cap + 1e-9)
        return " (a late hand-in earns " + points_text(cap) + " at most)";
    return "";
}

} // namespace

std::string points_line(const SubmissionScore& score, const Grading& grading)
{
    std::string late;
    const std::string by = score.by_commit ? " by its commit date" : "";
    if (score.late_days > 0)
        late = "; handed in " + std::to_string(score.late_days) +
               (score.late_days == 1 ? " day" : " days") + " late" + by + ", " +
               points_text(score.penalty) + " of " + points_text(score.earned) + " taken off" +
               capped_words(score, grading.late_rule);
    else if (grading.late && score.on_time_by_site)
        late = "; on time, as the course site marked its files (the student's date is their late "
               "files')";
    else if (grading.late && !score.dated && score.marked_late)
        late = "; marked late by the course site, with no date of its hand-in: no points taken off";
    else if (grading.late && !score.dated)
        late = "; no date of its hand-in, taken as on time";
    else if (grading.late && score.by_commit)
        late = "; on time" + by;
    const std::string passed =
        score.incomplete ? "incomplete: the checker failed on a case, so these points are not the "
                           "grade; the pass mark is "
        : score.passed   ? "passed, the pass mark is "
                         : "not passed, the pass mark is ";
    return "points: " + points_text(score.points) + " of " + points_text(score.most) + late + "; " +
           passed + points_text(pass_mark(grading, score.most));
}

std::string checker_failed_line(std::size_t cases, std::size_t submissions)
{
    return "the checker failed: " + std::to_string(cases) + (cases == 1 ? " case" : " cases") +
           " of " + std::to_string(submissions) +
           (submissions == 1 ? " submission" : " submissions") + (cases == 1 ? " is" : " are") +
           " not graded: the checker could not carry out their runs, twice, for reasons of its "
           "own (each case says which), not the students'; their points are incomplete. Mend "
           "what the cases say and grade " +
           (submissions == 1 ? "it" : "them") + " again:";
}

std::string not_graded_words(std::size_t cases)
{
    if (cases == 0)
        return "";
    return ", " + std::to_string(cases) + " not graded (the checker failed)";
}

std::string pass_mark_words(std::size_t passed, std::size_t submissions, std::size_t incomplete)
{
    std::string text = std::to_string(passed) + " of " + std::to_string(submissions) +
                       (submissions == 1 ? " submission reaches" : " submissions reach") +
                       " the pass mark";
    if (incomplete > 0)
        text += "; " + std::to_string(incomplete) + (incomplete == 1 ? " is" : " are") +
                " not graded (the checker failed)";
    return text;
}

std::string passes_not_graded(std::size_t submissions, std::size_t graded)
{
    if (graded == submissions)
        return "";
    return " (" + std::to_string(submissions - graded) + " not graded)";
}

std::string no_autograder_results(const std::string& file)
{
    return "--autograder-json: " + file +
           " is not written: the checker failed on some case, not the program, so there is no "
           "score, and the hosted grader shows a failed run, to be run again";
}

std::string passed_word(const SubmissionScore& score)
{
    return score.incomplete ? "incomplete" : score.passed ? "yes" : "no";
}

std::vector<std::string> program_points(const SubmissionScore& score, const SubmissionResult& s)
{
    std::vector<std::string> each;
    for (std::size_t i = 0; i < s.programs.size(); i++)
        each.push_back(s.programs[i].program + " " + points_text(score.programs[i].points) + "/" +
                       points_text(score.programs[i].most));
    return each;
}

std::string points_of(double points, double most)
{
    return points_text(points) + " of " + points_text(most) + (most == 1 ? " point" : " points");
}

std::string shown_name(const SubmissionResult& s)
{
    if (s.provenance.student.empty())
        return s.name;
    return s.provenance.student + (s.provenance.id.empty() ? "" : " (" + s.provenance.id + ")");
}

std::vector<std::string> provenance_lines(const SubmissionResult& s)
{
    // The first twelve digits of a commit's id tell it from any other of a student's.
    constexpr std::size_t kShortCommit = 12;
    std::vector<std::string> lines;
    if (!s.provenance.commit.empty())
        lines.push_back("commit " + s.provenance.commit.substr(0, kShortCommit) + ", committed " +
                        s.provenance.committed);
    if (s.provenance.marked_late)
        lines.push_back("marked late by the course site");
    return lines;
}

std::string repository_warning(const std::string& submission, const RepositoryRead& read)
{
    const std::string graded = ": no commit is recorded, and its files are graded as they are";
    switch (read.fault)
    {
    case RepositoryFault::none:
        break;
    case RepositoryFault::not_a_folder:
        return submission + ": its .git is a file or a link, which is not followed" + graded;
    case RepositoryFault::points_elsewhere:
        return submission +
               ": its .git reaches outside it (a link, objects borrowed or a common folder), "
               "which is not followed" +
               graded;
    case RepositoryFault::unreadable:
        return submission + ": its repository cannot be read (" + read.error + ")" + graded;
    }
    return "";
}

const char* alike_words(Alike alike)
{
    switch (alike)
    {
    case Alike::byte_for_byte:
        return "byte for byte";
    case Alike::but_for_layout:
        return "the same but for comments and blanks";
    case Alike::but_for_names:
    case Alike::count:
        break;
    }
    return "the same but for names";
}

std::string differ_the_same_way(std::size_t cases)
{
    return "and " + std::to_string(cases) +
           (cases == 1 ? " more case differs" : " more cases differ") + " the same way: ";
}

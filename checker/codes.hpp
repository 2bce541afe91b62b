// The codes of what a check finds, each declared once, in a table of its own, with everything
// the reports make of it: a verdict's name, cell, legend and colour and whether its cases ran; a
// reason's name and whether it ends a case in an error; the names of why a file is not graded
// and of why a program ran no case. A new code is an enumerator and its row, in the enum's order:
// the checks below each table name the one that lacks a row.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>

// How one program of one submission fared: the first three after its cases ran, the others
// with no case run.
enum class Verdict
{
    match,
    differs,
    incomplete, // a case the checker could not carry out, twice: the program is not graded
    missing,
    not_executable,
    compile_error,
    outside_link, // a link that leads out of the submission
    unreadable,   // the submission's folder, or the file
    too_large,
    count // no verdict: how many there are
};

// Why one case failed.
enum class Reason
{
    none,
    output,
    exit_status,
    stderr_output,
    signal,
    timeout,
    output_limit,
    memory,
    prompt,
    checker, // the checker could not carry out the run, twice: the case is not graded
    count    // no reason: how many there are
};

// Why a file that a submission holds, or an entry of a class, is not graded.
enum class Unlisted
{
    unknown,      // not said: read back from a part that gives no code
    hidden,       // a name that starts with a dot, or an archiver's __MACOSX
    ignored,      // named by a pattern the check was told to ignore
    not_a_folder, // an entry at a class's top that is no submission's folder
    too_deep,     // a folder deeper than a submission is looked into
    unreadable_folder,
    denied_folder,    // a folder that this user is not permitted to list or look into
    crowded_folder,   // a folder of more entries than one is read to
    too_many_entries, // the submission's bound on entries was reached before the folder
    ambiguous,        // a name that fits two programs or more
    named_like,       // named like a program, but in none of the places it is looked for
    no_program,       // named like no program
    c_source,         // a C source (.c) named like a program
    other_extension,  // named like a program, with an extension of no form (.txt, .cpp.txt)
    outside_link,     // a link out of the submission
    broken_link,      // a link that cannot be followed
    special,          // a pipe, a socket or a device
    not_selected,     // of a program that is not graded this time
    shadowed,         // an executable of a program whose source is graded
    second_source,    // another source of a program whose first is graded
    second_form,      // another form of a program whose first is graded
    not_unpacked,     // an archive that could not be unpacked (ArchiveFault says why)
    archive_beside,   // an archive in a folder that holds programs of its own: not unpacked
    one_of_archives,  // one of several archives in a folder that holds no program: none unpacked
    // Of a flat download, a class's files named by student:
    no_student,       // a file at the class's top whose name fits no student's file
    not_a_file,       // an entry at the class's top that is no plain file: a folder, a link
    unsafe_name,      // its student's or file's part can name no folder or file ("..")
    late,             // handed in late, and not graded so (--late ignore)
    replaced_by_late, // handed in on time, and graded in its place a late file of that name
    same_name,        // a second file of one student's of a name, whose first is taken
    not_taken,        // a file that cannot be copied out of the class's folder
    count             // no code: how many there are
};

// Why an archive could not be unpacked.
enum class ArchiveFault
{
    none,
    unreadable,       // the archive cannot be read
    broken,           // damaged, cut short, or of no form that is unpacked
    too_large,        // it unpacks to more than its bound: a bomb, most often
    too_many_entries, // more entries than the bound
    too_deep,         // an entry more folders deep than the bound
    absolute,         // an entry with an absolute path
    climbs,           // an entry with a ".." step
    link,             // a symbolic or a hard link
    special,          // a device, a FIFO or a socket
    twice,            // an entry named twice, or a file where a folder is
    unwritable,       // what it holds cannot be written in the scratch folder
};

// Why a program ran no case.
enum class Unrun
{
    none,                  // it ran its cases; or a part read back does not say
    submission_link,       // the submission's folder is itself a link
    submission_unreadable, // the submission's folder cannot be read
    submission_denied,     // this user is not permitted to list or look into it
    unreadable,            // the file cannot be read to be copied in
    denied,                // this user is not permitted to read the file
    not_plain,             // the file is no plain file by the time it is copied
    too_large,             // larger than a source or a program may be
    not_copied,            // no copy of it can be made in the scratch folder
    grew,                  // it grew past the bound while it was copied
    special,               // a pipe, a socket or a device
    broken_link,           // a link that cannot be followed
    outside_link,          // a link out of the submission
    missing,               // in no form that is looked for
    foreign,               // a program for another machine, or no program at all
    no_permission,         // an executable without its run permission
    compile_error,
    // The checker could not carry out its compile, twice, or the check's own bound on what
    // archives unpack left its archive not unpacked: it is not graded.
    checker,
    count // no code: how many there are
};

// How alike the sources of one program are that submissions handed in: byte for byte; the same
// once comments and blanks are taken away; the same once every name and literal is one token
// of its kind too.
enum class Alike
{
    byte_for_byte,
    but_for_layout,
    but_for_names,
    count // no likeness: how many there are
};

// What a program's box shared with every box that shows the machine's folders (whose page cache,
// locks and watches are the machine's): nothing, for a program built here, whose box holds copies
// of its own of what it loads; the machine's /usr, for an executable or a script handed in, which
// may need any program of the system; or the same for a program built here whose loader listed
// nothing it loads.
enum class Shared
{
    none,
    handed_in,
    unlisted,
    count // no sharing: how many there are
};

// The colour a verdict is painted in, in a report that is in colour.
enum class Colour
{
    green,
    yellow,
    red
};

// Whether a program's cases ran, by its verdict.
enum class Ran
{
    no,
    yes
};

// What a failing case that counts is in the JUnit file: a wrong answer, or a run that crashed
// or was stopped, or that the checker could not carry out.
enum class JUnit
{
    failure,
    error
};

struct VerdictInfo
{
    Verdict code;
    const char* name;   // in the reports, the JSON, the CSV and the page's classes
    const char* cell;   // in the class summary; "n/m" stands for the counts of the cases
    const char* legend; // what the cell stands for
    Colour colour;
    Ran ran;
};

inline constexpr VerdictInfo kVerdicts[] = {
    {Verdict::match, "match", "ok", "every case matches", Colour::green, Ran::yes},
    {Verdict::differs, "differs", "n/m", "n of m cases match", Colour::yellow, Ran::yes},
    {Verdict::incomplete, "incomplete", "error", "the checker failed: grade again", Colour::yellow,
     Ran::yes},
    {Verdict::missing, "missing", "-", "missing", Colour::red, Ran::no},
    {Verdict::not_executable, "not-executable", "no-x", "not executable", Colour::red, Ran::no},
    {Verdict::compile_error, "compile-error", "build", "compile error", Colour::red, Ran::no},
    {Verdict::outside_link, "outside-link", "link", "a link out of the folder", Colour::red,
     Ran::no},
    {Verdict::unreadable, "unreadable", "unread", "cannot be read", Colour::red, Ran::no},
    {Verdict::too_large, "too-large", "big", "too large", Colour::red, Ran::no},
};

struct ReasonInfo
{
    Reason code;
    const char* name; // in the reports, the JSON and the JUnit file's types
    JUnit junit;
};

inline constexpr ReasonInfo kReasons[] = {
    {Reason::none, "", JUnit::failure},
    {Reason::output, "output", JUnit::failure},
    {Reason::exit_status, "exit-status", JUnit::failure},
    {Reason::stderr_output, "stderr", JUnit::failure},
    {Reason::signal, "signal", JUnit::error},
    {Reason::timeout, "timeout", JUnit::error},
    {Reason::output_limit, "output-limit", JUnit::error},
    {Reason::memory, "memory", JUnit::error},
    {Reason::prompt, "prompt", JUnit::failure},
    {Reason::checker, "checker", JUnit::error},
};

struct UnlistedInfo
{
    Unlisted code;
    const char* name; // in the JSON
};

inline constexpr UnlistedInfo kUnlisted[] = {
    {Unlisted::unknown, ""},
    {Unlisted::hidden, "hidden"},
    {Unlisted::ignored, "ignored"},
    {Unlisted::not_a_folder, "not_a_folder"},
    {Unlisted::too_deep, "too_deep"},
    {Unlisted::unreadable_folder, "unreadable_folder"},
    {Unlisted::denied_folder, "denied_folder"},
    {Unlisted::crowded_folder, "crowded_folder"},
    {Unlisted::too_many_entries, "too_many_entries"},
    {Unlisted::ambiguous, "ambiguous"},
    {Unlisted::named_like, "named_like"},
    {Unlisted::no_program, "no_program"},
    {Unlisted::c_source, "c_source"},
    {Unlisted::other_extension, "other_extension"},
    {Unlisted::outside_link, "outside_link"},
    {Unlisted::broken_link, "broken_link"},
    {Unlisted::special, "special"},
    {Unlisted::not_selected, "not_selected"},
    {Unlisted::shadowed, "shadowed"},
    {Unlisted::second_source, "second_source"},
    {Unlisted::second_form, "second_form"},
    {Unlisted::not_unpacked, "not_unpacked"},
    {Unlisted::archive_beside, "archive_beside"},
    {Unlisted::one_of_archives, "one_of_archives"},
    {Unlisted::no_student, "no_student"},
    {Unlisted::not_a_file, "not_a_file"},
    {Unlisted::unsafe_name, "unsafe_name"},
    {Unlisted::late, "late"},
    {Unlisted::replaced_by_late, "replaced_by_late"},
    {Unlisted::same_name, "same_name"},
    {Unlisted::not_taken, "not_taken"},
};

struct UnrunInfo
{
    Unrun code;
    const char* name; // in the JSON
    Verdict verdict;  // that the program gets; for none, its cases decide
};

inline constexpr UnrunInfo kUnrun[] = {
    {Unrun::none, "", Verdict::match},
    {Unrun::submission_link, "submission_link", Verdict::outside_link},
    {Unrun::submission_unreadable, "submission_unreadable", Verdict::unreadable},
    {Unrun::submission_denied, "submission_denied", Verdict::unreadable},
    {Unrun::unreadable, "unreadable", Verdict::unreadable},
    {Unrun::denied, "denied", Verdict::unreadable},
    {Unrun::not_plain, "not_plain", Verdict::unreadable},
    {Unrun::too_large, "too_large", Verdict::too_large},
    {Unrun::not_copied, "not_copied", Verdict::unreadable},
    {Unrun::grew, "grew", Verdict::unreadable},
    {Unrun::special, "special", Verdict::unreadable},
    {Unrun::broken_link, "broken_link", Verdict::unreadable},
    {Unrun::outside_link, "outside_link", Verdict::outside_link},
    {Unrun::missing, "missing", Verdict::missing},
    {Unrun::foreign, "foreign", Verdict::not_executable},
    {Unrun::no_permission, "no_permission", Verdict::not_executable},
    {Unrun::compile_error, "compile_error", Verdict::compile_error},
    {Unrun::checker, "checker", Verdict::incomplete},
};

struct AlikeInfo
{
    Alike code;
    const char* name; // in the JSON
};

inline constexpr AlikeInfo kAlike[] = {
    {Alike::byte_for_byte, "byte_for_byte"},
    {Alike::but_for_layout, "but_for_comments_and_blanks"},
    {Alike::but_for_names, "but_for_names"},
};

struct SharedInfo
{
    Shared code;
    const char* name; // in the JSON
};

inline constexpr SharedInfo kShared[] = {
    {Shared::none, ""},
    {Shared::handed_in, "handed_in"},
    {Shared::unlisted, "unlisted"},
};

// Whether a table has one row for each code, the row of code i at i.
template <typename Row, std::size_t N, typename Code>
constexpr bool one_row_each(const Row (&rows)[N], Code count)
{
    if (N != static_cast<std::size_t>(count))
        return false;
    for (std::size_t i = 0; i < N; i++)
        if (static_cast<std::size_t>(rows[i].code) != i)
            return false;
    return true;
}

static_assert(one_row_each(kVerdicts, Verdict::count), "kVerdicts: a row for each verdict");
static_assert(one_row_each(kReasons, Reason::count), "kReasons: a row for each reason");
static_assert(one_row_each(kUnlisted, Unlisted::count), "kUnlisted: a row for each code");
static_assert(one_row_each(kUnrun, Unrun::count), "kUnrun: a row for each code");
static_assert(one_row_each(kAlike, Alike::count), "kAlike: a row for each likeness");
static_assert(one_row_each(kShared, Shared::count), "kShared: a row for each code");

constexpr const VerdictInfo& info(Verdict verdict)
{
    return kVerdicts[static_cast<std::size_t>(verdict)];
}

constexpr const ReasonInfo& info(Reason reason)
{
    return kReasons[static_cast<std::size_t>(reason)];
}

constexpr const UnlistedInfo& info(Unlisted code)
{
    return kUnlisted[static_cast<std::size_t>(code)];
}

constexpr const UnrunInfo& info(Unrun code)
{
    return kUnrun[static_cast<std::size_t>(code)];
}

constexpr const AlikeInfo& info(Alike code)
{
    return kAlike[static_cast<std::size_t>(code)];
}

// The names the reports and the JSON give them: "not-executable", "exit-status", "named_like".
constexpr const char* name_of(Verdict verdict)
{
    return info(verdict).name;
}

constexpr const char* name_of(Reason reason)
{
    return info(reason).name;
}

constexpr const char* name_of(Unlisted code)
{
    return info(code).name;
}

constexpr const char* name_of(Unrun code)
{
    return info(code).name;
}

constexpr const char* name_of(Alike code)
{
    return info(code).name;
}

constexpr const char* name_of(Shared code)
{
    return kShared[static_cast<std::size_t>(code)].name;
}

// Whether a program of this verdict ran its cases.
constexpr bool cases_ran(Verdict verdict)
{
    return info(verdict).ran == Ran::yes;
}

// Whether a program ran its cases, by its verdict and why it ran none: a program the checker
// failed on may have run none.
constexpr bool cases_ran(Verdict verdict, Unrun code)
{
    return cases_ran(verdict) && code != Unrun::checker;
}

// The code of a name, as name_of() gives it; throws std::invalid_argument where there is none.
Verdict verdict_named(const std::string& name);
Reason reason_named(const std::string& name);
Unlisted unlisted_named(const std::string& name);
Unrun unrun_named(const std::string& name);
Shared shared_named(const std::string& name);

#include "command_line.hpp"

#include "flat_download.hpp"
#include "grade.hpp"
#include "programs.hpp"
#include "shards.hpp"
#include "usage_error.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <memory>
#include <sched.h>
#include <sstream>

namespace
{

unsigned cores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return 1;
}

// Writes each option's value name alone: an option that excludes another says so in its own
// words, so the parser's own note on it is left out.
class Formatter : public CLI::Formatter
{
  public:
    std::string make_option_opts(const CLI::Option* option) const override
    {
        std::string opts;
        if (option->get_type_size() == 0)
            return opts;
        opts = " " + option->get_type_name();
        if (!option->get_default_str().empty())
            opts += "=" + option->get_default_str();
        if (option->get_expected_max() == CLI::detail::expected_max_vector_size)
            opts += " ...";
        if (option->get_required())
            opts += " " + get_label("REQUIRED");
        return opts;
    }
};

// Both commands' apps write their help in the same way.
void use_formatter(CLI::App& app)
{
    app.formatter(std::make_shared<Formatter>());
}

// The options that say where the results go, and how the report is written.
void add_output_options(CLI::App& app, Outputs& outputs)
{
    app.add_option("--json", outputs.json, "write the results as JSON to this file too")
        ->type_name("FILE");
    app.add_option("--junit", outputs.junit, "write the results as JUnit XML to this file too")
        ->type_name("FILE");
    app.add_option("--csv", outputs.csv,
                   "write one row per submission (a student's late files graded apart in the "
                   "student's row), as CSV, to this file too")
        ->type_name("FILE");
    app.add_option("--html", outputs.html, "write the results as one HTML page to this file too")
        ->type_name("FILE");
    app.add_option("--autograder-json", outputs.autograder,
                   "write the points of each case (with --assignment) to this file too, in the "
                   "shape of a hosted grader's results.json")
        ->type_name("FILE");
    app.add_option("--feedback", outputs.feedback,
                   "write each submission's part of the report into this folder, a file per "
                   "submission (and its page, with --html)")
        ->type_name("DIR");
    app.add_flag("--first", outputs.first, "show only each program's first failing case");
    app.add_option("--color", outputs.colour,
                   "colour the verdicts and the differing bytes: auto (at a terminal, unless "
                   "NO_COLOR is set), always or never")
        ->check(CLI::IsMember({"auto", "always", "never"}).description(""))
        ->type_name("WHEN");
}

// The options of a class handed out as one folder of files named by student; the first returned.
CLI::Option* add_flat_options(CLI::App& app, CommandLine& line)
{
    auto* flat = app.add_option(
        "--flat", line.flat,
        std::string("grade the folder as a class of files named by student, each name read by "
                    "this regular expression (RE2's syntax, without back-references and "
                    "look-arounds, matching the whole name), whose named groups are "
                    "(?<student>...), (?<file>...) for the file's own name and, where the names "
                    "have them, (?<id>...) and (?<late>...), which matches in a late file's name; "
                    "\"default\" is ") +
            kFlatPattern +
            ", by which a folder is taken for such a class without --flat where most of its "
            "files match it and none of its folders holds programs (not with --submission)");
    flat->type_name("PATTERN");
    app.add_option("--late", line.late,
                   "of a class of files named by student, a file handed in late: ignore it (the "
                   "default: the on-time file is graded, the late one listed as not graded), use "
                   "it in place of the on-time one, or grade the late files as a separate "
                   "submission, \"<student> (late)\"")
        ->check(CLI::IsMember({"use", "ignore", "separate"}).description(""))
        ->type_name("WHAT");
    return flat;
}

// The options that say what is graded, with which cases and compiler, and how.
void add_grading_options(CLI::App& app, CommandLine& line)
{
    app.add_option("--shard", line.shard,
                   "grade the K-th of N parts of a class (K/N), the parts made by a stable rule "
                   "on the submissions' names; check-exercises merge puts them together")
        ->type_name("K/N");
    app.add_option("folder", line.folder,
                   "a submission, or a class: a folder whose subfolders are submissions, or an "
                   "archive of one (.zip, .tar, .tar.gz, .tgz, .tar.xz)")
        ->type_name("DIR");
    app.add_option("--cases", line.case_folders,
                   "a folder of further case files, in the format of ours (may be repeated)")
        ->allow_extra_args(false)
        ->type_name("DIR");
    app.add_option("--fill", line.fill,
                   "write our programs' outputs into the cases of this folder's files that "
                   "have none, and check nothing")
        ->type_name("DIR");
    app.add_option("--compiler", line.compiler, "the C++ compiler for sources")
        ->capture_default_str()
        ->type_name("PROGRAM");
    app.add_option("--programs", line.programs,
                   "grade these programs alone (NAME[,NAME...]): only they are listed, counted "
                   "and written, and only they decide the exit status")
        ->delimiter(',')
        ->allow_extra_args(false)
        ->type_name("LIST");
    app.add_option("--assignment", line.assignment,
                   "grade by this assignment file: its programs and their points, the cases "
                   "kept from the students, the pass mark and the late rule")
        ->type_name("FILE");
    app.add_option("--open", line.open,
                   "run or skip the cases beyond the exercise (default: as the assignment says, "
                   "else run)")
        ->check(CLI::IsMember({"run", "skip"}).description(""))
        ->type_name("WHAT");
    app.add_option("-j,--jobs", line.jobs,
                   "how many runs, dialogues and compiles at once, in all (default: the usable "
                   "cores), from 1 to 4096; fewer where their memory bounds do not fit in the "
                   "machine's")
        ->check(CLI::Range(1, 4096).description(""))
        ->type_name("N");
    app.add_option("--ignore", line.ignore,
                   "ignore the files and folders of each submission, and the entries of a class, "
                   "that the pattern matches, "
                   "as the shell matches it: against the base name (README.md, *.o), or, with a "
                   "/ in it, against the path within the submission (docs/*.pdf); a / at its end "
                   "matches folders alone (build/). Counted, not listed, in the report; a "
                   "submission of nothing else is nothing handed in (may be repeated)")
        ->allow_extra_args(false)
        ->type_name("GLOB");
    app.add_flag("--strict", line.strict,
                 "count every case, those that check what the exercise leaves open too");
    auto* class_flag =
        app.add_flag("--class", line.as_class,
                     "grade the folder as a class: each of its folders is a submission (not with "
                     "--submission)");
    auto* submission_flag =
        app.add_flag("--submission", line.as_submission,
                     "grade the folder as one submission, whatever lies at its top (not with "
                     "--class)")
            ->excludes(class_flag);
    add_flat_options(app, line)->excludes(submission_flag);
}

// The compile cache, the version and the box.
void add_cache_and_box_options(CLI::App& app, CommandLine& line)
{
    auto* cache_option =
        app.add_option("--cache", line.cache,
                       "keep compiles in this folder, for the next grading (default: "
                       "$XDG_CACHE_HOME/course-exercises, or ~/.cache/course-exercises; not with "
                       "--no-cache)")
            ->type_name("DIR");
    app.add_flag("--no-cache", line.no_cache,
                 "compile every source afresh, and keep nothing (not with --cache)")
        ->excludes(cache_option);
    app.set_version_flag("--version", "check-exercises " CHECK_VERSION);
    app.add_flag("--no-box", line.no_box,
                 "grade even where no box can start, with the bounds that remain (see "
                 "--show-box); the report's first lines say what that leaves open");
    app.add_flag("--show-box", line.show_box,
                 "print each bound of a run on this machine and what enforces it, and whether "
                 "the box works; check nothing");
}

// Reads the arguments into what the app's options are bound to; where they ask for the help or
// the version, or are wrong, that is written and the exit status returned.
std::optional<int> parse(CLI::App& app, int argc, const char* const* argv,
                         const std::string& command)
{
    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::CallForHelp& e)
    {
        return app.exit(e);
    }
    catch (const CLI::CallForVersion& e)
    {
        return app.exit(e);
    }
    catch (const CLI::ParseError& e)
    {
        std::cerr << command << ": " << e.what() << " (see " << command << " --help)\n";
        return 2;
    }
    return std::nullopt;
}

} // namespace

CommandLine read_command_line(int argc, const char* const* argv)
{
    CLI::App app{"Grades a student's programs, or a whole class's, against the collection's "
                 "dialogues. Exit status: 0 when every program of every submission matches (with "
                 "--assignment: when every submission reaches the pass mark), 1 when something "
                 "differs, 2 for a usage error, 3 where the checker itself failed on some case (no "
                 "grade: grade again).",
                 "check-exercises"};
    use_formatter(app);
    CommandLine line;
    line.compiler = CHECK_COMPILER;
    line.jobs = cores();
    add_output_options(app, line.outputs);
    add_grading_options(app, line);
    add_cache_and_box_options(app, line);
    line.exit_status = parse(app, argc, argv, "check-exercises");
    return line;
}

MergeCommandLine read_merge_command_line(int argc, const char* const* argv)
{
    CLI::App app{"Builds the report and every result file of a class from the JSON of its parts "
                 "(graded with --shard K/N), as if it had been graded in one run.",
                 "check-exercises merge"};
    use_formatter(app);
    MergeCommandLine line;
    app.add_option("parts", line.parts, "the JSON files of the parts")
        ->required()
        ->type_name("FILE");
    app.add_flag("--replace", line.replace,
                 "keep a submission that is in more than one part from the one of them given "
                 "last (a late hand-in, graded from a folder of its own), and say so in a "
                 "warning, in place of refusing the parts; a part may then be of another count "
                 "of parts, or given again");
    add_output_options(app, line.outputs);
    line.exit_status = parse(app, argc, argv, "check-exercises merge");
    return line;
}

ShardPart shard_part(const std::string& written)
{
    ShardPart part;
    char slash = 0;
    std::istringstream words(written);
    if (!(words >> part.k >> slash >> part.n) || slash != '/' || !words.eof() || part.k < 1 ||
        part.k > part.n || part.n > kMostParts)
        throw UsageError("--shard: " + written +
                         " is not K/N with 1 <= K <= N <= " + std::to_string(kMostParts));
    return part;
}

std::vector<ProgramInfo> selected_programs(const std::vector<std::string>& names)
{
    if (names.empty())
        return kPrograms;
    std::vector<ProgramInfo> chosen;
    for (const std::string& name : names)
        if (std::none_of(kPrograms.begin(), kPrograms.end(),
                         [&](const ProgramInfo& p) { return p.name == name; }))
        {
            std::string all;
            for (const ProgramInfo& p : kPrograms)
                all += (all.empty() ? "" : ", ") + p.name;
            throw UsageError("--programs: no program \"" + name +
                             "\" in the collection, whose programs are " + all);
        }
    for (const ProgramInfo& p : kPrograms)
        if (std::find(names.begin(), names.end(), p.name) != names.end())
            chosen.push_back(p);
    return chosen;
}

#include "setup.hpp"

#include "archive.hpp"
#include "box_description.hpp"
#include "box_trial.hpp"
#include "box_view.hpp"
#include "budget.hpp"
#include "cases.hpp"
#include "compare.hpp"
#include "descriptor.hpp"
#include "escape.hpp"
#include "flat_download.hpp"
#include "ignore.hpp"
#include "installation.hpp"
#include "locate.hpp"
#include "paths.hpp"
#include "process.hpp"
#include "programs.hpp"
#include "sandbox.hpp"
#include "scratch.hpp"
#include "unseen.hpp"
#include "usage_error.hpp"
#include "wording.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Our cases and the teacher's, each of a program of the collection, no case named twice; every
// case of the folders `hidden` is hidden.
std::vector<CaseFile> read_cases(const std::vector<std::string>& extra,
                                 const std::vector<std::string>& hidden)
{
    std::vector<CaseFile> files = read_case_folder(cases_folder().string());
    std::vector<std::string> folders = extra;
    folders.insert(folders.end(), hidden.begin(), hidden.end());
    for (std::size_t f = 0; f < folders.size(); f++)
    {
        const std::string& folder = folders[f];
        std::error_code error;
        if (!fs::is_directory(folder, error))
            throw UsageError("no such folder: " + folder);
        std::vector<CaseFile> more = read_case_folder(folder);
        if (more.empty())
            throw UsageError(folder + ": no case file (*.json) in it");
        for (CaseFile& file : more)
        {
            for (Case& c : file.cases)
                c.hidden = c.hidden || f >= extra.size();
            for (TerminalDialogue& d : file.terminal)
                d.hidden = d.hidden || f >= extra.size();
            files.push_back(std::move(file));
        }
    }
    std::map<std::string, std::string> names; // program and case name -> the file that has it
    for (const CaseFile& file : files)
    {
        if (std::none_of(kPrograms.begin(), kPrograms.end(),
                         [&](const ProgramInfo& p) { return p.name == file.program; }))
            throw UsageError(file.path + ": no program \"" + file.program + "\" in the collection");
        for (const Case& c : file.cases)
        {
            const auto [at, added] =
                names.emplace(file.program + "\n" + as_test_name(c.name), file.path);
            if (!added)
                throw UsageError(file.path + ": case \"" + c.name + "\" of " + file.program +
                                 " is already in " + at->second);
        }
    }
    return files;
}

// One program's file given in place of a submission.
struct SingleProgram
{
    std::string folder; // the folder that holds it
    std::string within; // the file or the program's folder, from there
    std::string program;
};

// A program's own file (divisors.cpp, Prime_Test.cpp, divisors, gcd-lcm/main.cpp) or folder
// (gcd-lcm/), given in place of a submission: where it lies, and the program.
std::optional<SingleProgram> single_program(const std::string& given)
{
    // Named as given: a link named like a program is that program, whatever it leads to.
    std::error_code error;
    fs::path path = fs::absolute(given, error).lexically_normal();
    if (!path.has_filename())
        path = path.parent_path();
    if (error || !fs::exists(path, error) || path == path.root_path())
        return std::nullopt;
    const Catalogue everything{kPrograms, kSubsystems, kPrograms};
    const std::string program = program_of(path, everything);
    if (program.empty())
        return std::nullopt;
    SingleProgram one{path.parent_path().string(), path.filename().string(), program};
    const bool file = fs::is_regular_file(path, error);
    if (file && is_main_source(path) && path.has_parent_path())
        one = {path.parent_path().parent_path().string(),
               (path.parent_path().filename() / path.filename()).string(), program};
    if (!file && !fs::is_directory(path, error))
        return std::nullopt;
    // A folder named like a program is that program's only when it holds it: a class may be
    // named after the week's program too.
    const Catalogue just_it{
        kPrograms,
        kSubsystems,
        {*std::find_if(kPrograms.begin(), kPrograms.end(),
                       [&](const ProgramInfo& p) { return p.name == program; })}};
    if (!file &&
        take_inventory(one.folder, just_it, one.within).programs.front().kind == Located::missing)
        return std::nullopt;
    return one;
}

// The folder of kept compiles: as given, else under XDG_CACHE_HOME or ~/.cache; none with
// --no-cache, or where neither is set.
std::string cache_folder(const std::string& given, bool none)
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    std::string folder = given;
    if (none)
        return "";
    if (folder.empty() && xdg != nullptr && xdg[0] == '/')
        folder = std::string(xdg) + "/course-exercises";
    else if (folder.empty() && home != nullptr && home[0] == '/')
        folder = std::string(home) + "/.cache/course-exercises";
    std::error_code error;
    return folder.empty() ? "" : fs::weakly_canonical(fs::absolute(folder), error).string();
}

// The compiler at an absolute path: as given, or found in an absolute folder of PATH outside
// the folder being checked.
std::string find_compiler(const std::string& compiler, const std::string& checked)
{
    std::string found = compiler.find('/') != std::string::npos ? fs::absolute(compiler).string()
                                                                : find_on_path(compiler, checked);
    std::error_code error;
    if (found.empty() || access(found.c_str(), X_OK) != 0 || fs::is_directory(found, error))
        throw UsageError("the compiler " + compiler + " is not there (see --compiler)");
    return found;
}

// What the box must never show and what it must show beside the system's own folders; then
// the view every box shares. `teachers` are the teacher's folders of cases and files.
void set_views(Sandbox& sandbox, const std::vector<std::string>& teachers,
               const std::string& checked, const std::string& scratch, const std::string& compiler,
               unsigned jobs)
{
    const auto add = [&](const fs::path& path)
    {
        std::error_code error;
        const fs::path resolved = fs::weakly_canonical(path, error);
        if (!error && resolved != "/")
            sandbox.hidden.push_back(resolved.string());
    };
    // Our programs and cases where this checker is, the teacher's cases and folders.
    for (const ProgramInfo& program : kPrograms)
        add(own_folder() / program.name);
    add(own_folder() / "check-exercises");
    add(cases_folder());
    for (const std::string& path : teachers)
        add(path);
    add(checked);
    add(scratch);
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0')
        add(home);
    // A compiler outside /usr is shown with the prefix it is installed in, <prefix>/bin/<name>,
    // when that prefix holds nothing that must stay unseen.
    const fs::path real = fs::weakly_canonical(compiler);
    if (!real.string().starts_with("/usr/"))
    {
        const fs::path prefix = real.parent_path().parent_path();
        const bool hides = std::any_of(sandbox.hidden.begin(), sandbox.hidden.end(),
                                       [&](const std::string& path)
                                       { return lies_within(path, prefix.string()); });
        if (real.parent_path().filename() != "bin" || prefix == "/" || hides)
            throw UsageError("the compiler " + compiler +
                             " must lie under /usr, or in <prefix>/bin of a prefix of its own that "
                             "holds none of the folders being checked, the home folder or our "
                             "cases");
        sandbox.shown.push_back(prefix.string());
    }
    // Every other installed copy of our programs, cases and documentation, at any depth of what
    // the box shows (/usr/local/course/v1/bin/sum-two, /usr/share/doc/course-exercises, a package
    // course-exercises_1.0.0_amd64.deb, a clone's .git).
    std::vector<std::string> names = {"check-exercises"};
    for (const ProgramInfo& program : kPrograms)
        names.push_back(program.name);
    for (const std::string& path :
         installed_copies(view_roots(sandbox), names, {"course-exercises"}, jobs))
        sandbox.hidden.push_back(path);
    make_view(sandbox);
}

// One trivial program, compiled and run through the very path every submission takes; what
// fails here is the set-up's fault, never a student's. It is written in C's input and output,
// which compile in a fraction of the time.
void try_the_path(const CheckSettings& settings)
{
    const std::string folder = settings.scratch + "/trial";
    std::error_code error;
    fs::create_directory(folder, error);
    fs::create_directory(folder + "/src", error);
    std::ofstream(folder + "/src/trial.cpp") << R"(#include <cstdio>
int main()
{
    int a = 0;
    if (std::scanf("%d", &a) != 1)
        return 1;
    std::printf("%d", a + 1);
}
)";
    std::string said = trial_run(settings, folder + "/src/trial.cpp", "41", "42");
    remove_tree(folder);
    if (!said.empty())
        throw UsageError(said);
}

// The folder given, or the folder of the one program given in its place (which is then all
// that is graded): the folder graded, where it can be read.
void find_folder(Setup& setup, const CommandLine& line, std::vector<std::string>& selected)
{
    if (line.folder.empty())
        throw UsageError("no folder to check (see check-exercises --help)");
    setup.given = line.folder;
    setup.folder = line.folder;
    // One program's file or folder, given in place of a submission, is that program alone.
    if (const auto one = line.as_class || line.as_submission || !line.flat.empty()
                             ? std::nullopt
                             : single_program(line.folder))
    {
        if (!selected.empty() && selected != std::vector<std::string>{one->program})
            throw UsageError(line.folder + " is " + one->program + " alone; --programs names " +
                             "others");
        setup.folder = one->folder;
        setup.settings.within = one->within;
        selected = {one->program};
    }
    const std::string& folder = setup.folder;
    std::error_code error;
    // An archive in place of the folder is unpacked once there is a scratch folder for it; the
    // box never shows the archive itself.
    if (fs::is_regular_file(folder, error) && is_archive_name(folder))
    {
        if (access(folder.c_str(), R_OK) != 0)
            throw UsageError("cannot read " + folder + ": " + std::strerror(errno));
        setup.archive = folder;
        setup.teacher_files.push_back(folder);
        return;
    }
    if (fs::is_regular_file(folder, error))
        throw UsageError(folder + " is a file named like no program of the collection, and "
                                  "not a folder");
    // A folder beneath one that this user may not look into is not said to be missing.
    if (!fs::is_directory(folder, error) && error == std::errc::permission_denied)
        throw UsageError("cannot read " + folder + ": " + error.message());
    if (!fs::is_directory(folder, error))
        throw UsageError("no such folder: " + folder);

    // An unreadable folder is the teacher's to mend, and nothing is made for it.
    if (access(folder.c_str(), R_OK | X_OK) != 0)
        throw UsageError("cannot read " + folder + ": " + std::strerror(errno));
}

// The patterns of the files ignored: the command line's, then the assignment's.
std::vector<std::string> ignore_patterns(const CommandLine& line,
                                         const std::optional<Assignment>& assignment)
{
    for (const std::string& pattern : line.ignore)
        if (const std::string why = unfit_pattern(pattern); !why.empty())
            throw UsageError("--ignore: " + why);
    std::vector<std::string> patterns = line.ignore;
    if (assignment)
        patterns.insert(patterns.end(), assignment->ignore.begin(), assignment->ignore.end());
    return patterns;
}

// The assignment's rules, applied to the cases of the check.
void grade_by(Setup& setup, const Assignment& assignment, const CommandLine& line)
{
    CheckSettings& settings = setup.settings;
    apply_to_cases(assignment, settings.files);
    const bool skip = line.open.empty() ? !assignment.open_run.value_or(true) : line.open == "skip";
    if (skip && line.strict)
        throw UsageError("--strict counts the cases beyond the exercise, which " + line.assignment +
                         " skips (\"open\": \"skip\"; --open run runs them)");
    if (skip)
        skip_open_cases(settings.files);
    setup.graded = true;
    setup.grading = grading_of(assignment, settings.programs, settings.files, line.strict, skip);
    settings.error_output_fails = assignment.error_output_fails;
    if (assignment.late)
    {
        const std::string& dates = setup.grading.late_rule.dates;
        std::error_code error;
        if (!fs::is_regular_file(dates, error))
            throw UsageError(line.assignment + ": late.dates: no such file: " + dates);
        setup.teacher_files.push_back(dates);
        setup.dates = read_dates(dates);
    }
}

// The archive given in place of the folder, unpacked under the scratch folder: the folder graded
// from here on. One that cannot be unpacked ends the check.
void unpack_given(Setup& setup, const std::string& scratch)
{
    const Descriptor file(
        open(setup.archive.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid())
        throw std::runtime_error("cannot read " + setup.archive + ": " + std::strerror(errno));
    IntakeOptions& intake = setup.settings.intake;
    const std::string folder = scratch + "/unpacked";
    mkdir(folder.c_str(), 0700);
    const std::string into = folder + "/" + fs::path(setup.archive).filename().string();
    const Unpacked unpacked = unpack(file.get(), into, intake.unpack);
    // The first archive the check unpacks, and the only one before the class's: the check's
    // bounds are its own.
    if (unpacked.fault != ArchiveFault::none)
        throw std::runtime_error("cannot unpack " + setup.archive + ": " +
                                 archive_fault_words(unpacked.fault, readable(unpacked.entry),
                                                     unpacked.said, unpacked.bound));
    setup.folder = unpacked.folder;
    intake.archive = setup.archive;
    intake.unpacked = into;
}

// How a class of files named by student is taken: its pattern checked before anything is made.
IntakeOptions intake_options(const CommandLine& line)
{
    IntakeOptions intake;
    if (!line.flat.empty())
    {
        intake.flat_forced = true;
        if (line.flat != "default")
            intake.flat_pattern = line.flat;
        check_flat_pattern(intake.flat_pattern);
    }
    intake.late_given = !line.late.empty();
    intake.late = line.late == "use"        ? LateFiles::use
                  : line.late == "separate" ? LateFiles::separate
                                            : LateFiles::ignore;
    return intake;
}

} // namespace

Setup read_setup(const CommandLine& line)
{
    Setup setup;
    std::vector<std::string> selected = line.programs;
    find_folder(setup, line, selected);
    CheckSettings& settings = setup.settings;
    settings.collection = kPrograms;
    settings.subsystems = kSubsystems;
    settings.strict = line.strict;
    settings.shape = line.as_class        ? CheckSettings::one_class
                     : line.as_submission ? CheckSettings::one_submission
                                          : CheckSettings::as_found;
    settings.intake = intake_options(line);
    settings.cache = cache_folder(line.cache, line.no_cache);
    if (!line.shard.empty())
    {
        const ShardPart part = shard_part(line.shard);
        settings.shard = part.k;
        settings.shards = part.n;
    }
    std::optional<Assignment> assignment;
    if (!line.assignment.empty())
    {
        assignment = read_assignment(line.assignment);
        if (!line.programs.empty())
            throw UsageError("--programs: the assignment " + line.assignment +
                             " names the programs graded");
        selected = assigned_programs(*assignment, kPrograms);
        setup.teacher_files.push_back(line.assignment);
    }
    settings.programs = selected_programs(selected);
    settings.intake.ignore = ignore_patterns(line, assignment);
    setup.case_folders = line.case_folders;
    std::vector<std::string> hidden;
    std::vector<std::string> assigned;
    if (assignment)
    {
        assigned = assigned_folders(*assignment, "cases");
        hidden = assigned_folders(*assignment, "hidden_cases");
        setup.case_folders.insert(setup.case_folders.end(), assigned.begin(), assigned.end());
    }
    settings.files = read_cases(setup.case_folders, hidden);
    setup.case_folders.insert(setup.case_folders.end(), hidden.begin(), hidden.end());
    if (assignment)
    {
        assigned.insert(assigned.end(), hidden.begin(), hidden.end());
        all_assigned(settings.files, assigned, *assignment);
    }
    // The cases of the programs that are not graded are not needed, not even filled in.
    std::erase_if(settings.files,
                  [&](const CaseFile& file)
                  {
                      return std::none_of(settings.programs.begin(), settings.programs.end(),
                                          [&](const ProgramInfo& p)
                                          { return p.name == file.program; });
                  });
    if (assignment)
        grade_by(setup, *assignment, line);
    else if (line.open == "skip")
        skip_open_cases(settings.files);
    setup.open_skipped = assignment ? setup.grading.open_skipped : line.open == "skip";
    if (line.open == "skip" && line.strict)
        throw UsageError("--strict counts the cases beyond the exercise, which --open skip "
                         "leaves out");
    settings.compiler = find_compiler(line.compiler, setup.folder);
    settings.jobs = line.jobs;
    fill_outputs(settings.files, own_folder().string(), line.jobs);
    return setup;
}

ScratchFolder::ScratchFolder() : path_(make_scratch())
{
    remove_on_stop(path_);
}

ScratchFolder::~ScratchFolder()
{
    remove_tree(path_);
}

const std::string& ScratchFolder::path() const
{
    return path_;
}

void ScratchFolder::remove() const
{
    remove_tree(path_);
}

void ready_the_box(Setup& setup, const std::string& scratch, const CommandLine& line)
{
    CheckSettings& settings = setup.settings;
    settings.scratch = scratch;
    if (!setup.archive.empty())
        unpack_given(setup, scratch);
    settings.sandbox = ready_sandbox(scratch, box_init_file().string(), setup.folder);
    // A reason that carries its own advice, in brackets, is not given another.
    const std::string& why_not = settings.sandbox.why_not;
    if (!settings.sandbox.boxed() && !line.no_box)
        throw UsageError("no box for the students' programs: " + why_not +
                         (why_not.ends_with(")") ? "; or"
                                                 : ". Install bubblewrap and enable unprivileged "
                                                   "user namespaces, or") +
                         " grade without a box with --no-box.");
    // Without a box, the programs of an ordinary user run as the user who owns the cache.
    if (!settings.sandbox.boxed() && geteuid() != 0)
        settings.cache.clear();
    // No run or compile starts unless its whole bound fits beside those running.
    settings.sandbox.budget = std::make_shared<MemoryBudget>(memory_for_runs());
    setup.smaller = fit_in_budget(settings.sandbox, settings.limits, settings.compile_limits);
    std::vector<std::string> unseen = setup.case_folders;
    unseen.insert(unseen.end(), setup.teacher_files.begin(), setup.teacher_files.end());
    set_views(settings.sandbox, unseen, setup.folder, scratch, settings.compiler, line.jobs);
    try_the_path(settings);
}

void describe_setup(CheckResult& result, const Setup& setup)
{
    result.folder = setup.given;
    result.weaker = weaker_bounds(setup.settings.sandbox);
    result.weaker.insert(result.weaker.end(), setup.smaller.begin(), setup.smaller.end());
    std::string cases;
    for (const CaseFile& file : setup.settings.files)
        cases += file.program + '\0' + case_file_text(file) + '\0';
    result.cases_identity = sha256(cases);
    result.open_skipped = setup.open_skipped;
    result.graded = setup.graded;
    result.grading = setup.grading;
    if (setup.graded && setup.grading.late)
        date_submissions(result, setup.dates, setup.grading.late_rule);
}

int show_box()
{
    const std::string scratch = make_scratch();
    Sandbox sandbox = ready_sandbox(scratch, box_init_file().string());
    remove_tree(scratch);
    sandbox.budget = std::make_shared<MemoryBudget>(memory_for_runs());
    CheckSettings settings;
    const std::vector<std::string> smaller =
        fit_in_budget(sandbox, settings.limits, settings.compile_limits);
    for (const std::string& line :
         box_description(sandbox, settings.limits, settings.compile_limits))
        std::cout << line << "\n";
    for (const std::string& line : smaller)
        std::cout << line << "\n";
    return sandbox.boxed() ? 0 : 1;
}

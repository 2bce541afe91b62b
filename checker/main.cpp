// check-exercises: grades a student's own versions of the exercises, or a whole class's,
// against the collection's dialogues, running each program in a box with limits.
#include "cases.hpp"
#include "compare.hpp"
#include "grade.hpp"
#include "html.hpp"
#include "installation.hpp"
#include "locate.hpp"
#include "merge.hpp"
#include "outputs.hpp"
#include "process.hpp"
#include "programs.hpp"
#include "progress.hpp"
#include "report.hpp"
#include "sandbox.hpp"
#include "scratch.hpp"
#include "unseen.hpp"
#include "usage_error.hpp"
#include "write_file.hpp"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sched.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

unsigned cores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return 1;
}

std::vector<CaseFile> read_cases(const std::vector<std::string>& extra)
{
    std::vector<CaseFile> files = read_case_folder(cases_folder().string());
    for (const std::string& folder : extra)
    {
        std::error_code error;
        if (!fs::is_directory(folder, error))
            throw UsageError("no such folder: " + folder);
        std::vector<CaseFile> more = read_case_folder(folder);
        if (more.empty())
            throw UsageError(folder + ": no case file (*.json) in it");
        for (CaseFile& file : more)
            files.push_back(std::move(file));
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

int fill(const std::string& folder, unsigned jobs)
{
    std::error_code error;
    if (!fs::is_directory(folder, error))
        throw UsageError("no such folder: " + folder);
    std::vector<CaseFile> files = read_case_folder(folder);
    std::vector<std::string> before;
    for (const CaseFile& file : files)
        before.push_back(case_file_text(file));
    fill_outputs(files, own_folder().string(), jobs);
    int filled = 0;
    for (std::size_t i = 0; i < files.size(); i++)
    {
        std::string after;
        try
        {
            after = case_file_text(files[i]);
        }
        catch (const std::exception&)
        {
            throw UsageError(files[i].path + ": an output is not UTF-8 text, so JSON cannot "
                                             "hold it");
        }
        if (after != before[i])
        {
            write_file(files[i].path, after);
            filled++;
            std::cout << "filled in " << files[i].path << "\n";
        }
    }
    std::cout << filled << " file" << (filled == 1 ? "" : "s") << " changed\n";
    return 0;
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
    if (file && path.stem() == "main" && path.has_parent_path())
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

// The programs named, in the collection's order; all of them where none is named.
std::vector<ProgramInfo> selection(const std::vector<std::string>& names)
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
                             "\" in the collection, whose "
                             "programs are " +
                             all);
        }
    for (const ProgramInfo& p : kPrograms)
        if (std::find(names.begin(), names.end(), p.name) != names.end())
            chosen.push_back(p);
    return chosen;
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
// the view every box shares.
void set_views(Sandbox& sandbox, const std::vector<std::string>& case_folders,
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
    for (const std::string& folder : case_folders)
        add(folder);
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

// The options that say where the results go, and how the report is written.
void add_output_options(CLI::App& app, Outputs& outputs)
{
    app.add_option("--json", outputs.json, "write the results as JSON to this file too");
    app.add_option("--junit", outputs.junit, "write the results as JUnit XML to this file too");
    app.add_option("--csv", outputs.csv, "write one row per submission, as CSV, to this file too");
    app.add_option("--html", outputs.html, "write the results as one HTML page to this file too");
    app.add_option("--feedback", outputs.feedback,
                   "write each submission's part of the report into this folder, a file per "
                   "submission (and its page, with --html)");
    app.add_flag("--first", outputs.first, "show only each program's first failing case");
    app.add_option("--color", outputs.colour,
                   "colour the verdicts and the differing bytes: auto (at a terminal, unless "
                   "NO_COLOR is set), always or never")
        ->check(CLI::IsMember({"auto", "always", "never"}));
}

// check-exercises merge A.json B.json ...: the parts of a class, graded apart, as one.
int merge(int argc, char** argv)
{
    CLI::App app{"Builds the report and every result file of a class from the JSON of its parts "
                 "(graded with --shard K/N), as if it had been graded in one run.",
                 "check-exercises merge"};
    std::vector<std::string> parts;
    Outputs outputs;
    app.add_option("parts", parts, "the JSON files of the parts")->required();
    add_output_options(app, outputs);
    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::CallForHelp& e)
    {
        return app.exit(e);
    }
    catch (const CLI::ParseError& e)
    {
        std::cerr << "check-exercises merge: " << e.what()
                  << " (see check-exercises merge --help)\n";
        return 2;
    }
    try
    {
        std::vector<CheckResult> read;
        for (const std::string& part : parts)
            read.push_back(read_results(part, kPrograms));
        const CheckResult whole = merge_results(read, parts);
        outputs.prepare();
        write_outputs(whole, outputs);
        return exit_status(whole);
    }
    catch (const std::exception& e)
    {
        // Whatever a part holds stays one line of text.
        std::cerr << "check-exercises merge: " << printable(e.what()) << "\n";
        return 2;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--box-init")
        return box_init(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "merge")
        return merge(argc - 1, argv + 1);
    std::signal(SIGPIPE, SIG_IGN);
    CLI::App app{"Grades a student's programs, or a whole class's, against the collection's "
                 "dialogues. Exit status: 0 when every program of every submission matches, 1 "
                 "when something differs, 2 for a usage error.",
                 "check-exercises"};
    std::string folder;
    std::string fill_folder;
    std::string compiler = CHECK_COMPILER;
    std::vector<std::string> case_folders;
    unsigned jobs = cores();
    Outputs outputs;
    add_output_options(app, outputs);
    std::string shard;
    app.add_option("--shard", shard,
                   "grade the K-th of N parts of a class (K/N), the parts made by a stable rule "
                   "on the submissions' names; check-exercises merge puts them together");
    app.add_option("folder", folder,
                   "a submission, or a class: a folder whose subfolders are submissions");
    app.add_option("--cases", case_folders,
                   "a folder of further case files, in the format of ours (may be repeated)")
        ->expected(1)
        ->allow_extra_args(false);
    app.add_option("--fill", fill_folder,
                   "write our programs' outputs into the cases of this folder's files that "
                   "have none, and check nothing");
    app.add_option("--compiler", compiler, "the C++ compiler for sources")->capture_default_str();
    std::vector<std::string> selected;
    app.add_option("--programs", selected,
                   "grade these programs alone (NAME[,NAME...]): only they are listed, counted "
                   "and written, and only they decide the exit status")
        ->delimiter(',')
        ->allow_extra_args(false);
    app.add_option("-j,--jobs", jobs,
                   "how many runs, dialogues and compiles at once, in all (default: the usable "
                   "cores); fewer where their memory bounds do not fit in the machine's")
        ->check(CLI::Range(1, 4096));
    bool strict = false;
    app.add_flag("--strict", strict,
                 "count every case, those that check what the exercise leaves open too");
    bool as_class = false;
    bool as_submission = false;
    auto* class_flag = app.add_flag(
        "--class", as_class, "grade the folder as a class: each of its folders is a submission");
    app.add_flag("--submission", as_submission,
                 "grade the folder as one submission, whatever lies at its top")
        ->excludes(class_flag);
    std::string cache;
    bool no_cache = false;
    auto* cache_option =
        app.add_option("--cache", cache,
                       "keep compiles in this folder, for the next grading (default: "
                       "$XDG_CACHE_HOME/course-exercises, or ~/.cache/course-exercises)");
    app.add_flag("--no-cache", no_cache, "compile every source afresh, and keep nothing")
        ->excludes(cache_option);
    app.set_version_flag("--version", "check-exercises " CHECK_VERSION);
    bool no_box = false;
    bool show_box = false;
    app.add_flag("--no-box", no_box,
                 "grade even where no box can start, with the bounds that remain (see "
                 "--show-box); the report's first lines say what that leaves open");
    app.add_flag("--show-box", show_box,
                 "print each bound of a run on this machine and what enforces it, and whether "
                 "the box works; check nothing");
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
        std::cerr << "check-exercises: " << e.what() << " (see check-exercises --help)\n";
        return 2;
    }
    stop_cleanly_on_signals();
    try
    {
        if (!fill_folder.empty())
            return fill(fill_folder, jobs);
        if (show_box)
        {
            const std::string scratch = make_scratch();
            Sandbox sandbox = probe_sandbox(scratch);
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
        if (folder.empty())
            throw UsageError("no folder to check (see check-exercises --help)");
        std::error_code error;
        // One program's file or folder, given in place of a submission, is that program alone.
        const std::string given = folder;
        std::string within;
        if (const auto one = as_class || as_submission ? std::nullopt : single_program(folder))
        {
            if (!selected.empty() && selected != std::vector<std::string>{one->program})
                throw UsageError(folder + " is " + one->program + " alone; --programs names " +
                                 "others");
            folder = one->folder;
            within = one->within;
            selected = {one->program};
        }
        if (fs::is_regular_file(folder, error))
            throw UsageError(folder + " is a file named like no program of the collection, and "
                                      "not a folder");
        if (!fs::is_directory(folder, error))
            throw UsageError("no such folder: " + folder);

        // An unreadable folder is the teacher's to mend, and nothing is made for it.
        if (access(folder.c_str(), R_OK | X_OK) != 0)
            throw UsageError("cannot read " + folder + ": " + std::strerror(errno));

        CheckSettings settings;
        settings.collection = kPrograms;
        settings.subsystems = kSubsystems;
        settings.strict = strict;
        settings.within = within;
        settings.shape = as_class        ? CheckSettings::one_class
                         : as_submission ? CheckSettings::one_submission
                                         : CheckSettings::as_found;
        settings.cache = cache_folder(cache, no_cache);
        if (!shard.empty())
        {
            std::size_t k = 0;
            std::size_t n = 0;
            char slash = 0;
            std::istringstream words(shard);
            if (!(words >> k >> slash >> n) || slash != '/' || !words.eof() || k < 1 || k > n ||
                n > kMostParts)
                throw UsageError("--shard: " + shard +
                                 " is not K/N with 1 <= K <= N <= " + std::to_string(kMostParts));
            settings.shard = k;
            settings.shards = n;
        }
        settings.programs = selection(selected);
        settings.files = read_cases(case_folders);
        // The cases of the programs that are not graded are not needed, not even filled in.
        std::erase_if(settings.files,
                      [&](const CaseFile& file)
                      {
                          return std::none_of(settings.programs.begin(), settings.programs.end(),
                                              [&](const ProgramInfo& p)
                                              { return p.name == file.program; });
                      });
        settings.compiler = find_compiler(compiler, folder);
        settings.jobs = jobs;
        fill_outputs(settings.files, own_folder().string(), jobs);
        outputs.prepare();
        // At a terminal, one line on standard error says how far the check is.
        Progress progress;
        settings.progress = progress.at_terminal();

        const std::string scratch = make_scratch();
        remove_on_stop(scratch);
        struct Removed
        {
            const std::string& folder;
            ~Removed()
            {
                remove_tree(folder);
            }
        } removed{scratch};
        settings.scratch = scratch;
        settings.sandbox = probe_sandbox(scratch, folder);
        if (!settings.sandbox.boxed() && !no_box)
            throw UsageError("no box for the students' programs: " + settings.sandbox.why_not +
                             ". Install bubblewrap and enable unprivileged user namespaces, or "
                             "grade without a box with --no-box.");
        // Without a box, the programs of an ordinary user run as the user who owns the cache.
        if (!settings.sandbox.boxed() && geteuid() != 0)
            settings.cache.clear();
        // No run or compile starts unless its whole bound fits beside those running.
        settings.sandbox.budget = std::make_shared<MemoryBudget>(memory_for_runs());
        const std::vector<std::string> smaller =
            fit_in_budget(settings.sandbox, settings.limits, settings.compile_limits);
        set_views(settings.sandbox, case_folders, folder, scratch, settings.compiler, jobs);
        try_the_path(settings);

        CheckResult result = check(folder, settings);
        progress.clear();
        // Runs stopped by a signal are not reported on.
        wait_if_stopping();
        remove_tree(scratch);
        result.folder = given;
        result.weaker = weaker_bounds(settings.sandbox);
        result.weaker.insert(result.weaker.end(), smaller.begin(), smaller.end());
        std::string cases;
        for (const CaseFile& file : settings.files)
            cases += file.program + '\0' + case_file_text(file) + '\0';
        result.cases_identity = sha256(cases);
        write_outputs(result, outputs);
        return exit_status(result);
    }
    catch (const std::exception& e)
    {
        wait_if_stopping();
        std::cerr << "check-exercises: " << e.what() << "\n";
        return 2;
    }
}

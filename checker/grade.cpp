#include "grade.hpp"

#include "build.hpp"
#include "cache.hpp"
#include "compare.hpp"
#include "descriptor.hpp"
#include "dialogue.hpp"
#include "judge.hpp"
#include "locate.hpp"
#include "run_program.hpp"
#include "user_ids.hpp"
#include "wording.hpp"
#include "work_queue.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Our own program's bound where a case gives none: it is trusted and may be slow under the
// sanitizers.
constexpr std::chrono::milliseconds kReferenceBound{120000};

// Everything known about one program of one submission while the check runs.
struct Slot
{
    std::size_t submission = 0;
    const ProgramInfo* program = nullptr;
    Located located;
    Compiled compiled;
    std::vector<const Case*> cases;
    std::vector<bool> counted;
    std::vector<const TerminalDialogue*> dialogues;
    std::vector<RunResult> runs;
    std::vector<double> seconds; // how long each run took
    std::vector<CaseResult> conversations;
    fs::path out_folder;
    std::string executable;   // the copy that runs, or that is compiled
    CopyFailure copy_failure; // why no copy could be made
    std::string source_digest;
    std::string shape_digest;
};

// One submission as it is graded: its folder, opened once, through which everything of it is
// read, and why it cannot be graded, if it cannot.
struct Submission
{
    fs::path given;         // as the class lists it
    Descriptor folder;      // its folder, opened through no link
    std::string link;       // a class's entry that is a link: where it leads
    std::string unreadable; // why the folder cannot be read
    Inventory inventory;
};

// A class's entry `name` as a submission: its folder opened once, beneath the class and through
// no link, so that an entry swapped for a link (to a classmate's folder) after it was listed is
// never graded as the one listed.
Submission entry_submission(const fs::path& root, int class_fd, const std::string& name)
{
    Submission s{root / name, Descriptor(), "", "", {}};
    s.folder.take(openat(class_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!s.folder.valid() && (errno == ELOOP || errno == ENOTDIR))
    {
        s.link = link_target(class_fd, name);
        if (s.link.empty())
            s.link = "a place it no longer names";
    }
    else if (!s.folder.valid())
        s.unreadable = std::strerror(errno);
    return s;
}

// The folder given as one submission.
Submission whole_folder(const fs::path& root)
{
    Submission s{
        root, Descriptor(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), "", "", {}};
    if (!s.folder.valid())
        s.unreadable = std::strerror(errno);
    return s;
}

// The submissions of the folder, and what of a class is none.
std::vector<Submission> submissions_of(const fs::path& root, const CheckSettings& settings,
                                       const Catalogue& catalogue, CheckResult& result)
{
    const bool one = settings.shape == CheckSettings::one_submission ||
                     (settings.shape == CheckSettings::as_found &&
                      (!settings.within.empty() || looks_like_submission(root, catalogue)));
    std::vector<Submission> submissions;
    std::error_code error;
    if (one)
    {
        submissions.push_back(whole_folder(root));
        if (settings.shape != CheckSettings::as_found || !settings.within.empty())
            return submissions;
        // Taken for a submission by what lies at its top; yet it may be a class with a stray file.
        std::vector<std::string> like_submissions;
        for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        {
            const std::string name = it->path().filename().string();
            if (!is_hidden(name) && it->is_directory(error) && !it->is_symlink(error) &&
                program_of(it->path(), catalogue).empty() &&
                looks_like_submission(it->path(), catalogue))
                like_submissions.push_back(name);
        }
        std::sort(like_submissions.begin(), like_submissions.end());
        if (like_submissions.size() >= 2)
        {
            std::string names;
            for (std::size_t i = 0; i < like_submissions.size() && i < 3; i++)
                names += (i == 0 ? "" : ", ") + like_submissions[i];
            if (like_submissions.size() > 3)
                names += ", ...";
            result.warnings.push_back(
                "graded as one submission, for a program lies at its top; yet " +
                std::to_string(like_submissions.size()) + " of its folders (" + names +
                ") hold programs of their own: to grade it as a class, give --class");
        }
        return submissions;
    }
    result.is_class = true;
    const Descriptor class_fd(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<std::string> names;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
    {
        struct stat st = {};
        if (is_hidden(name))
            result.skipped.push_back(not_graded(name, Unlisted::hidden));
        // A submission that is itself a link (to our build, to another student's folder) is
        // not graded.
        else if (fstatat(class_fd.get(), name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode))
            submissions.push_back(entry_submission(root, class_fd.get(), name));
        else
            result.skipped.push_back(not_graded(name, Unlisted::not_a_folder));
    }
    // A folder with no program and no folder in it is one submission that holds nothing, or
    // nothing of ours.
    if (submissions.empty() && settings.shape == CheckSettings::as_found)
    {
        result.is_class = false;
        result.skipped.clear();
        submissions.push_back(whole_folder(root));
    }
    return submissions;
}

// A case's own time bound, for one that takes seconds by nature.
Limits limits_of(const Case& c, const Limits& limits)
{
    Limits these = limits;
    if (c.timeout.count() > 0)
        these.wall = c.timeout;
    return these;
}

// Why the program of the slot ran no case, and what the words on it are made from; none where
// it ran its cases.
Unrun unrun_code(const Slot& slot, const Submission& submission, ProgramFacts& facts)
{
    const Located& l = slot.located;
    if (!submission.link.empty())
    {
        facts.link = submission.link;
        return Unrun::submission_link;
    }
    if (!submission.unreadable.empty())
    {
        facts.error = submission.unreadable;
        return Unrun::submission_unreadable;
    }
    if (!slot.copy_failure.empty())
    {
        facts.copy = slot.copy_failure;
        return slot.copy_failure.why;
    }
    switch (l.kind)
    {
    case Located::special:
        return Unrun::special;
    case Located::broken:
        facts.error = l.error;
        facts.moved = l.moved;
        return Unrun::broken_link;
    case Located::outside:
        facts.link = l.target;
        return Unrun::outside_link;
    case Located::missing:
        // A file named like it, in a place where it is not looked for, is pointed out.
        for (const NotGraded& n : submission.inventory.not_graded)
            if (n.code == Unlisted::named_like && n.program == facts.program)
            {
                facts.named_like = n.path;
                break;
            }
        facts.cut_short = submission.inventory.cut_short;
        return Unrun::missing;
    case Located::not_executable:
        facts.foreign = l.foreign;
        return l.foreign.kind != Foreign::none ? Unrun::foreign : Unrun::no_permission;
    case Located::source:
        facts.compiler = slot.compiled.why;
        return slot.compiled.built ? Unrun::none : Unrun::compile_error;
    case Located::executable:
        break;
    }
    return Unrun::none;
}

ProgramResult program_result(const Slot& slot, const Submission& submission, const Limits& limits)
{
    ProgramResult program;
    const std::string& name = slot.program->name;
    program.program = name;
    program.found = slot.located.shown;
    program.name_differs = slot.located.name_differs;
    program.source_digest = slot.source_digest;
    program.shape_digest = slot.shape_digest;
    const Located& l = slot.located;
    ProgramFacts facts{.program = name, .shown = l.shown};
    program.code = unrun_code(slot, submission, facts);
    if (l.kind == Located::source && slot.copy_failure.empty() && submission.link.empty() &&
        submission.unreadable.empty())
    {
        const std::string folder = fs::path(l.shown).parent_path().string();
        program.compiler = compiler_lines(slot.compiled.said, slot.compiled.inside,
                                          folder.empty() ? "" : folder + "/");
    }
    if (program.code != Unrun::none)
    {
        program.verdict = info(program.code).verdict;
        program.why = why_not_run(program.code, facts);
        return program;
    }
    for (std::size_t i = 0; i < slot.cases.size(); i++)
    {
        program.cases.push_back(judge(*slot.cases[i], slot.runs[i],
                                      limits_of(*slot.cases[i], limits), slot.counted[i]));
        program.cases.back().seconds = slot.seconds[i];
    }
    for (const CaseResult& c : slot.conversations)
        program.cases.push_back(c);
    const bool all = std::all_of(program.cases.begin(), program.cases.end(),
                                 [](const CaseResult& c) { return c.passed || !c.counted; });
    program.verdict = all ? Verdict::match : Verdict::differs;
    return program;
}

} // namespace

std::string trial_run(const CheckSettings& settings, const std::string& source,
                      const std::string& input, const std::string& expected)
{
    const Compiler compiler{settings.compiler, &settings.sandbox, settings.compile_limits};
    const Compiled build = compile(compiler, source, "trial");
    // Our own trivial program runs from where it was built, as the compilers' user.
    chmod(fs::path(source).parent_path().parent_path().c_str(), 0711);
    if (!build.built)
    {
        const std::vector<std::string> said = compiler_lines(build.said, build.inside, "");
        return "a trivial program cannot be compiled with " + settings.compiler + ": " + build.why +
               (said.empty() ? "" : ": " + said.front());
    }
    Confinement confinement{.sandbox = &settings.sandbox, .limits = settings.limits};
    RunOptions options;
    options.confinement = &confinement;
    const RunResult run =
        run_program(run_path(confinement, build.executable, "trial"), input, options);
    if (!run.failure.empty() || !run.status.success() || run.out != expected)
    {
        std::string said = !run.failure.empty() ? run.failure
                           : run.err.empty()    ? "it printed " + escaped(run.out, 80)
                                                : escaped(run.err, 200);
        return "a trivial program does not run in the box: " + said;
    }
    return "";
}

void fill_outputs(std::vector<CaseFile>& files, const std::string& reference, unsigned jobs)
{
    WorkQueue queue;
    std::mutex failures_mutex;
    std::vector<std::string> failures;
    for (CaseFile& file : files)
        for (Case& c : file.cases)
            if (!c.output)
                queue.add(
                    [&, path = reference + "/" + file.program]
                    {
                        RunOptions options;
                        options.time_bound = c.timeout.count() > 0 ? c.timeout : kReferenceBound;
                        const RunResult run = run_program(path, c.input, options);
                        if (run.failure.empty() && run.stopped_by == Limit::none &&
                            run.status.signal == 0)
                            c.output = run.out;
                        else
                        {
                            std::lock_guard lock(failures_mutex);
                            failures.push_back(file.path + ": case \"" + c.name + "\": our " +
                                               file.program + " did not run to its end");
                        }
                    },
                    c.timeout.count() > 0);
    queue.run(jobs);
    if (!failures.empty())
        throw std::runtime_error(failures.front());
}

std::size_t shard_of(const std::string& name, std::size_t shards)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char ch : name)
    {
        hash ^= static_cast<unsigned char>(ch);
        hash *= 1099511628211ULL;
    }
    return static_cast<std::size_t>(hash % std::max<std::size_t>(shards, 1)) + 1;
}

CheckResult check(const std::string& folder, const CheckSettings& settings)
{
    CheckResult result;
    for (const ProgramInfo& p : settings.programs)
        result.programs.push_back(p.name);
    result.strict = settings.strict;
    const fs::path root = fs::canonical(folder);
    const Catalogue catalogue{settings.collection.empty() ? settings.programs : settings.collection,
                              settings.subsystems, settings.programs};
    std::vector<Submission> submissions = submissions_of(root, settings, catalogue, result);
    // A part of the class holds the submissions that fall in it.
    result.shard = settings.shard;
    result.shards = settings.shards;
    if (settings.shards > 0)
        std::erase_if(
            submissions, [&](const Submission& s)
            { return shard_of(s.given.filename().string(), settings.shards) != settings.shard; });
    // A submission is graded through its own folder's descriptor; one that cannot be read is
    // said to be so.
    for (Submission& s : submissions)
        if (s.link.empty() && s.unreadable.empty())
            s.inventory = take_inventory(s.folder.get(), catalogue, settings.within);
        else
            s.inventory.programs.resize(settings.programs.size());

    // The cases and dialogues of each program, in the order of the files.
    std::map<std::string, std::vector<const Case*>> cases;
    std::map<std::string, std::vector<const TerminalDialogue*>> dialogues;
    for (const CaseFile& file : settings.files)
    {
        for (const Case& c : file.cases)
            cases[file.program].push_back(&c);
        for (const TerminalDialogue& d : file.terminal)
            dialogues[file.program].push_back(&d);
    }

    std::vector<std::vector<Slot>> slots(submissions.size());
    WorkQueue queue;
    // How far the check is: a submission is graded when none of its tasks is left. A task
    // counts towards its submissions before it is queued, and leaves them once it has queued
    // what follows it.
    std::mutex progress_mutex;
    std::vector<std::size_t> outstanding(submissions.size(), 0);
    std::size_t tasks = 0;
    std::size_t tasks_done = 0;
    std::size_t graded = 0;
    const auto started = std::chrono::steady_clock::now();
    const auto expect = [&](std::size_t s)
    {
        std::lock_guard lock(progress_mutex);
        outstanding[s]++;
        tasks++;
    };
    const auto finished = [&](std::size_t s)
    {
        std::lock_guard lock(progress_mutex);
        tasks_done++;
        if (--outstanding[s] == 0)
            graded++;
        if (settings.progress)
        {
            const double spent =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            settings.progress(graded, submissions.size(),
                              spent * static_cast<double>(tasks - tasks_done) /
                                  static_cast<double>(tasks_done));
        }
    };
    const auto folder_of = [&](std::size_t s)
    { return fs::path(settings.scratch) / std::to_string(s); };
    for (std::size_t s = 0; s < submissions.size(); s++)
        if (mkdir(folder_of(s).c_str(), 0700) != 0)
            throw std::runtime_error("cannot make the folder " + folder_of(s).string() +
                                     " in the scratch folder");
    // As root, the runs of each submission that has something to run are a user's of their own,
    // which may reach nothing of another's: its folder is root's, and only its user may pass
    // through it. The ids are reserved once the programs are found (below).
    std::unique_ptr<UserIds> ids;
    std::vector<std::size_t> id_of(submissions.size(), 0);
    const auto submission_box = [&](std::size_t s)
    {
        Confinement confinement{.sandbox = &settings.sandbox, .limits = settings.limits};
        if (ids != nullptr)
        {
            confinement.uid = ids->at(id_of[s]);
            confinement.gid = ids->at(id_of[s]);
        }
        confinement.folder = folder_of(s).string();
        return confinement;
    };
    // The cases that take seconds by nature start first: they set the check's length.
    const auto add_runs = [&](Slot& slot)
    {
        const std::string host =
            slot.located.kind == Located::source ? slot.compiled.executable : slot.executable;
        for (std::size_t i = 0; i < slot.cases.size(); i++)
        {
            const Case& c = *slot.cases[i];
            expect(slot.submission);
            queue.add(
                [&, host, i]
                {
                    Confinement confinement = submission_box(slot.submission);
                    confinement.limits = limits_of(c, settings.limits);
                    const std::string path = run_path(confinement, host, slot.program->name);
                    RunOptions options;
                    options.keep = c.output->size() + kShown + 1;
                    options.confinement = &confinement;
                    const auto start = std::chrono::steady_clock::now();
                    slot.runs[i] = run_program(path, c.input, options);
                    slot.seconds[i] =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                            .count();
                    finished(slot.submission);
                },
                c.timeout.count() > 0);
        }
        for (std::size_t i = 0; i < slot.dialogues.size(); i++)
        {
            expect(slot.submission);
            queue.add(
                [&, host, i]
                {
                    Confinement confinement = submission_box(slot.submission);
                    const std::string path = run_path(confinement, host, slot.program->name);
                    const auto start = std::chrono::steady_clock::now();
                    slot.conversations[i] =
                        converse(*slot.dialogues[i], path, &confinement, settings.limits.wall);
                    slot.conversations[i].seconds =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                            .count();
                    finished(slot.submission);
                },
                false, WorkQueue::waiting);
        }
    };
    std::error_code error;
    for (std::size_t s = 0; s < submissions.size(); s++)
    {
        for (std::size_t p = 0; p < settings.programs.size(); p++)
        {
            const ProgramInfo& program = settings.programs[p];
            Slot slot;
            slot.submission = s;
            slot.program = &program;
            slot.located = submissions[s].inventory.programs[p];
            slot.cases = cases[program.name];
            slot.counted = counted_cases(slot.cases, settings.strict);
            slot.dialogues = dialogues[program.name];
            slot.runs.resize(slot.cases.size());
            slot.seconds.resize(slot.cases.size());
            slot.conversations.resize(slot.dialogues.size());
            slot.out_folder = folder_of(s) / program.name;
            // What runs, or is compiled, is a copy made in the program's own folder; a source's
            // is root's alone.
            if (slot.located.kind == Located::executable || slot.located.kind == Located::source)
            {
                const bool source = slot.located.kind == Located::source;
                fs::create_directory(slot.out_folder, error);
                fs::permissions(slot.out_folder,
                                fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec,
                                error);
                if (source)
                    mkdir((slot.out_folder / "src").c_str(), 0700);
                slot.executable =
                    source ? (slot.out_folder / "src" / slot.located.path.filename()).string()
                           : (slot.out_folder / program.name).string();
                slot.copy_failure = copy_in(submissions[s].folder.get(), slot.located.path,
                                            slot.executable, source);
            }
            slots[s].push_back(std::move(slot));
        }
    }

    if (geteuid() == 0)
    {
        // A submission runs something where one of its programs was copied in.
        std::vector<bool> runs(submissions.size());
        std::size_t runnable = 0;
        for (std::size_t s = 0; s < submissions.size(); s++)
        {
            runs[s] = std::any_of(slots[s].begin(), slots[s].end(),
                                  [](const Slot& slot) { return !slot.executable.empty(); });
            if (runs[s])
                id_of[s] = runnable++;
        }
        std::string problem;
        ids = UserIds::reserve(runnable, problem);
        if (ids == nullptr)
            throw std::runtime_error(problem);
        for (std::size_t s = 0; s < submissions.size(); s++)
            if (runs[s] && (chown(folder_of(s).c_str(), 0, ids->at(id_of[s])) != 0 ||
                            chmod(folder_of(s).c_str(), 0710) != 0))
                throw std::runtime_error("cannot give the folder " + folder_of(s).string() +
                                         " to its submission's user");
    }

    // Identical sources are compiled once, or not at all when a past grading kept the compile;
    // every slot then runs its own copy of what was built.
    const Compiler compiler{settings.compiler, &settings.sandbox, settings.compile_limits};
    BuildCache cache(settings.cache, compiler, (root / settings.within).string());
    if (!cache.problem().empty())
        result.warnings.push_back(cache.problem());
    std::map<std::string, std::vector<Slot*>> by_source;
    for (std::vector<Slot>& submission : slots)
        for (Slot& slot : submission)
            if (slot.located.kind == Located::source && slot.copy_failure.empty())
            {
                const std::string bytes = file_text(slot.executable);
                slot.source_digest = sha256(bytes);
                slot.shape_digest = sha256(source_shape(bytes));
                by_source[cache.key(bytes, fs::path(slot.executable).filename().string())]
                    .push_back(&slot);
            }
    for (auto& [key, group] : by_source)
    {
        for (const Slot* slot : group)
            expect(slot->submission);
        queue.add(
            [&, key = key, group = group]
            {
                Slot& first = *group.front();
                const auto built_in = [](const Slot& slot)
                { return (slot.out_folder / "out" / slot.program->name).string(); };
                std::error_code made;
                fs::create_directory(first.out_folder / "out", made);
                std::optional<Compiled> compiled = cache.find(key, built_in(first));
                if (!compiled)
                {
                    // Compiled in a folder of its own, by the compilers' user, which no run
                    // becomes: nothing a student's program may write is written by it, and what
                    // it built is copied into each submission's folder once it has ended.
                    std::string area = settings.scratch + "/compile-XXXXXX";
                    const bool made_area = mkdtemp(area.data()) != nullptr;
                    const fs::path copy =
                        fs::path(area) / "src" / fs::path(first.executable).filename();
                    if (!made_area || mkdir((fs::path(area) / "src").c_str(), 0700) != 0 ||
                        !copy_file(first.executable, copy.string(), 0644))
                    {
                        compiled = Compiled{};
                        compiled->why = "the source cannot be copied for its compile";
                    }
                    else
                        compiled = compile(compiler, copy, first.program->name);
                    cache.keep(key, *compiled);
                    if (compiled->built && !copy_file(compiled->executable, built_in(first), 0755))
                    {
                        compiled->built = false;
                        compiled->why = "what was built cannot be copied in the scratch folder";
                    }
                    compiled->executable = built_in(first);
                    remove_tree(area);
                }
                for (Slot* slot : group)
                {
                    slot->compiled = *compiled;
                    if (slot != &first && compiled->built)
                    {
                        slot->compiled.executable = built_in(*slot);
                        fs::create_directory(slot->out_folder / "out", made);
                        if (!copy_file(compiled->executable, slot->compiled.executable, 0755))
                        {
                            slot->compiled.built = false;
                            slot->compiled.why = "what was built cannot be copied in the scratch "
                                                 "folder";
                        }
                    }
                    if (slot->compiled.built)
                        add_runs(*slot);
                }
                for (const Slot* slot : group)
                    finished(slot->submission);
            });
    }
    for (std::vector<Slot>& submission : slots)
        for (Slot& slot : submission)
            if (slot.located.kind == Located::executable && slot.copy_failure.empty())
                add_runs(slot);
    // A submission with nothing to run is graded already.
    for (const std::size_t n : outstanding)
        graded += n == 0 ? 1 : 0;
    queue.run(settings.jobs);

    for (std::size_t s = 0; s < submissions.size(); s++)
    {
        SubmissionResult submission;
        submission.name = submissions[s].given.filename().string();
        submission.not_graded = submissions[s].inventory.not_graded;
        submission.empty = submissions[s].inventory.empty;
        for (const Slot& slot : slots[s])
            submission.programs.push_back(program_result(slot, submissions[s], settings.limits));
        result.submissions.push_back(std::move(submission));
    }
    // Sources that two submissions share, for each program.
    result.identical = identical_sources(result.submissions, result.programs);
    return result;
}

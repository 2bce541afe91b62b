#include "grade.hpp"

#include "build.hpp"
#include "compare.hpp"
#include "judge.hpp"
#include "locate.hpp"
#include "run_program.hpp"
#include "runner.hpp"
#include "submissions.hpp"
#include "user_ids.hpp"
#include "verdicts.hpp"
#include "work_queue.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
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

// Everything known about one program of one submission while the check runs: what its verdict
// is drawn from, and where its files are.
struct Slot : Attempt
{
    std::size_t submission = 0;
    std::vector<const TerminalDialogue*> dialogues;
    fs::path out_folder;
    std::string executable; // the copy that runs, or that is compiled
};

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

CheckResult check(const std::string& folder, const CheckSettings& settings, Runner& runner)
{
    CheckResult result;
    for (const ProgramInfo& p : settings.programs)
        result.programs.push_back(p.name);
    result.strict = settings.strict;
    const fs::path root = fs::canonical(folder);
    const Catalogue catalogue{settings.collection.empty() ? settings.programs : settings.collection,
                              settings.subsystems, settings.programs};
    std::vector<Submission> submissions =
        submissions_of(root, settings.shape, settings.within, catalogue, result);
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
                    slot.runs[i] = runner.run(path, c.input, options);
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
                    slot.conversations[i] = runner.converse(*slot.dialogues[i], path, &confinement,
                                                            settings.limits.wall);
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
    if (!runner.problem().empty())
        result.warnings.push_back(runner.problem());
    std::map<std::string, std::vector<Slot*>> by_source;
    for (std::vector<Slot>& submission : slots)
        for (Slot& slot : submission)
            if (slot.located.kind == Located::source && slot.copy_failure.empty())
            {
                const std::string bytes = file_text(slot.executable);
                slot.source_digest = sha256(bytes);
                slot.shape_digest = sha256(source_shape(bytes));
                by_source[runner.key(bytes, fs::path(slot.executable).filename().string())]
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
                const Compiled compiled =
                    runner.build(key, first.executable, first.program->name, built_in(first));
                for (Slot* slot : group)
                {
                    slot->compiled = compiled;
                    if (slot != &first && compiled.built)
                    {
                        slot->compiled.executable = built_in(*slot);
                        fs::create_directory(slot->out_folder / "out", made);
                        if (!copy_file(compiled.executable, slot->compiled.executable, 0755))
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

CheckResult check(const std::string& folder, const CheckSettings& settings)
{
    const Compiler compiler{settings.compiler, &settings.sandbox, settings.compile_limits};
    BoxRunner runner(compiler, settings.scratch, settings.cache,
                     (fs::canonical(folder) / settings.within).string());
    return check(folder, settings, runner);
}

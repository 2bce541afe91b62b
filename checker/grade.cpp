#include "grade.hpp"

#include "build.hpp"
#include "compare.hpp"
#include "files.hpp"
#include "judge.hpp"
#include "locate.hpp"
#include "provenance.hpp"
#include "run_program.hpp"
#include "runner.hpp"
#include "shards.hpp"
#include "source_shape.hpp"
#include "submissions.hpp"
#include "user_ids.hpp"
#include "verdicts.hpp"
#include "wording.hpp"
#include "work_queue.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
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

// About how long a compile of one of our sources takes, for the order of the work.
constexpr std::chrono::milliseconds kCompileTakes{1000};

// A case that took this long runs in a box of its own; shorter ones share a box.
constexpr std::chrono::milliseconds kRunsAlone{500};

// How many times a run or a dialogue is tried where the checker could not carry it out: once
// more, and then the case is the checker's failure, not graded.
constexpr int kAttempts = 2;

// Everything known about one program of one submission while the check runs: what its verdict
// is drawn from, and where its files are.
struct Slot : Attempt
{
    std::size_t submission = 0;
    fs::path out_folder;
    std::string executable; // the copy that runs, or that is compiled
    std::string digest;     // of what was handed in, by which its run times are kept
};

// The slots of each submission, in the order of the programs.
using Slots = std::vector<std::vector<Slot>>;

// Who handed each submission in, as its folder's name says, and the commit its repository has
// checked out, read before a submission's archive is unpacked, so that the work in the archive
// has the repository's date; what is graded stays its files as they are. What was set before
// (by the site's files a submission was made of) is kept. Each repository is read from a copy
// in the scratch folder.
void record_provenance(std::vector<Submission>& submissions, const std::string& scratch,
                       CheckResult& result)
{
    for (Submission& s : submissions)
    {
        const std::string name = s.given.filename().string();
        if (s.provenance.student.empty())
            read_site_name(name, s.provenance);
        if (!s.link.empty() || !s.unreadable.empty() || !s.provenance.commit.empty())
            continue;
        const RepositoryRead read =
            read_repository(s.folder.get(), fs::path(scratch) / "repository", s.provenance);
        if (read.fault != RepositoryFault::none)
            result.warnings.push_back(repository_warning(name, read));
    }
}

// What was handed in: the submissions of the folder (of the part of a class graded), each with
// the inventory of what it holds.
std::vector<Submission> handed_in(const fs::path& root, const CheckSettings& settings,
                                  CheckResult& result)
{
    const Catalogue catalogue{settings.collection.empty() ? settings.programs : settings.collection,
                              settings.subsystems, settings.programs};
    IntakeOptions intake = settings.intake;
    intake.scratch = settings.scratch;
    std::vector<Submission> submissions =
        submissions_of(root, settings.shape, settings.within, catalogue, intake, result);
    // A part of the class holds the submissions that fall in it.
    if (settings.shards > 0)
        std::erase_if(
            submissions, [&](const Submission& s)
            { return shard_of(s.given.filename().string(), settings.shards) != settings.shard; });
    // A submission is graded through its own folder's descriptor; one that cannot be read is
    // said to be so.
    for (Submission& s : submissions)
        if (s.link.empty() && s.unreadable.empty())
            take_inventory_of(s, catalogue, settings.within, settings.intake.ignore);
        else
            s.inventory.programs.resize(settings.programs.size());
    record_provenance(submissions, settings.scratch, result);
    if (settings.within.empty())
        take_in_archives(submissions, catalogue, intake);
    return submissions;
}

// How far the check is: a submission is graded when none of its tasks is left. A task counts
// towards its submissions before it is queued, and leaves them once it has queued what follows
// it. Each time one ends, the settings' `progress` is told.
class Progress
{
  public:
    Progress(std::size_t submissions, const CheckSettings& settings)
        : told_(settings.progress), outstanding_(submissions, 0)
    {
    }

    void expect(std::size_t s)
    {
        std::lock_guard lock(mutex_);
        outstanding_[s]++;
        tasks_++;
    }

    void finished(std::size_t s)
    {
        std::lock_guard lock(mutex_);
        tasks_done_++;
        if (--outstanding_[s] == 0)
            graded_++;
        if (told_)
        {
            const double spent =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
            told_(graded_, outstanding_.size(),
                  spent * static_cast<double>(tasks_ - tasks_done_) /
                      static_cast<double>(tasks_done_));
        }
    }

    // Once the first tasks are queued, before any runs: a submission with nothing to run is
    // graded already.
    void begin()
    {
        std::lock_guard lock(mutex_);
        for (const std::size_t n : outstanding_)
            graded_ += n == 0 ? 1 : 0;
    }

  private:
    const std::function<void(std::size_t, std::size_t, double)>& told_;
    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::mutex mutex_;
    std::vector<std::size_t> outstanding_;
    std::size_t tasks_ = 0;
    std::size_t tasks_done_ = 0;
    std::size_t graded_ = 0;
};

// A submission's own folder, in the scratch folder.
fs::path folder_of(const CheckSettings& settings, std::size_t s)
{
    return fs::path(settings.scratch) / std::to_string(s);
}

// The slot of the program `p` of the submission `s`, with its cases and dialogues. What runs,
// or is compiled, is a copy made in the program's own folder; a source's is root's alone.
Slot slot_of(const CheckSettings& settings, const Submission& submission, std::size_t s,
             std::size_t p, const std::vector<const Case*>& cases,
             const std::vector<const TerminalDialogue*>& dialogues)
{
    const ProgramInfo& program = settings.programs[p];
    Slot slot;
    slot.submission = s;
    slot.program = &program;
    slot.located = submission.inventory.programs[p];
    slot.cases = cases;
    slot.counted = counted_cases(slot.cases, settings.strict);
    slot.error_output_fails = settings.error_output_fails;
    slot.boxed = settings.sandbox.boxed();
    slot.dialogues = dialogues;
    slot.runs.resize(slot.cases.size());
    slot.seconds.resize(slot.cases.size());
    slot.conversations.resize(slot.dialogues.size());
    slot.out_folder = folder_of(settings, s) / program.name;
    if (slot.located.kind == Located::executable || slot.located.kind == Located::source)
    {
        std::error_code error;
        const bool source = slot.located.kind == Located::source;
        fs::create_directory(slot.out_folder, error);
        fs::permissions(slot.out_folder,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec,
                        error);
        if (source)
            mkdir((slot.out_folder / "src").c_str(), 0700);
        slot.executable = source ? (slot.out_folder / "src" / slot.located.path.filename()).string()
                                 : (slot.out_folder / program.name).string();
        slot.copy_failure =
            copy_in(submission.folder.get(), slot.located.path, slot.executable, source);
        if (!source && slot.copy_failure.empty())
            slot.digest = sha256(file_text(slot.executable));
    }
    return slot;
}

// The work of a check, planned: a folder of each submission's own, and in it a slot for each
// program graded.
Slots plan(const std::vector<Submission>& submissions, const CheckSettings& settings)
{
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
    for (std::size_t s = 0; s < submissions.size(); s++)
        if (mkdir(folder_of(settings, s).c_str(), 0700) != 0)
            throw std::runtime_error("cannot make the folder " + folder_of(settings, s).string() +
                                     " in the scratch folder");
    Slots slots(submissions.size());
    for (std::size_t s = 0; s < submissions.size(); s++)
        for (std::size_t p = 0; p < settings.programs.size(); p++)
        {
            const std::string& name = settings.programs[p].name;
            slots[s].push_back(
                slot_of(settings, submissions[s], s, p, cases[name], dialogues[name]));
        }
    return slots;
}

// As root, the runs of each submission that has something to run are a user's of their own,
// which may reach nothing of another's: its folder is root's, and only its user may pass
// through it. The ids reserved, of which `id_of` gives each submission's; none but as root.
std::unique_ptr<UserIds> give_users(const Slots& slots, const CheckSettings& settings,
                                    std::vector<std::size_t>& id_of)
{
    if (geteuid() != 0)
        return nullptr;
    // A submission runs something where one of its programs was copied in.
    std::vector<bool> runs(slots.size());
    std::size_t runnable = 0;
    for (std::size_t s = 0; s < slots.size(); s++)
    {
        runs[s] = std::any_of(slots[s].begin(), slots[s].end(),
                              [](const Slot& slot) { return !slot.executable.empty(); });
        if (runs[s])
            id_of[s] = runnable++;
    }
    std::string problem;
    std::unique_ptr<UserIds> ids = UserIds::reserve(runnable, problem);
    if (ids == nullptr)
        throw std::runtime_error(problem);
    for (std::size_t s = 0; s < slots.size(); s++)
        if (runs[s] && (chown(folder_of(settings, s).c_str(), 0, ids->at(id_of[s])) != 0 ||
                        chmod(folder_of(settings, s).c_str(), 0710) != 0))
            throw std::runtime_error("cannot give the folder " + folder_of(settings, s).string() +
                                     " to its submission's user");
    return ids;
}

// The slots of the sources handed in, by the key of their compile: identical sources are
// compiled once, or not at all when a past grading kept the compile, and every slot then runs
// its own copy of what was built. The digests of each source are taken on the way.
std::map<std::string, std::vector<Slot*>> by_source(Slots& slots, const Runner& runner)
{
    std::map<std::string, std::vector<Slot*>> sources;
    for (std::vector<Slot>& submission : slots)
        for (Slot& slot : submission)
            if (slot.located.kind == Located::source && slot.copy_failure.empty())
            {
                const std::string bytes = file_text(slot.executable);
                slot.source_digest = sha256(bytes);
                slot.digest = slot.source_digest;
                slot.shape_digest = sha256(source_shape(bytes));
                slot.names_digest = sha256(names_shape(bytes));
                sources[runner.key(bytes, fs::path(slot.executable).filename().string())].push_back(
                    &slot);
            }
    return sources;
}

// Where a slot's compiled program is put.
std::string built_in(const Slot& slot)
{
    return (slot.out_folder / "out" / slot.program->name).string();
}

// The phase of the check a case or dialogue runs in. Every hidden one runs once every one that a
// student is shown (of every submission) has ended, and every compile too, since a compile adds
// runs as it ends: what a hidden run leaves on the machine that another box can read (the pages
// of a file it can read that are cached, a lock on it) then reaches no output a student sees.
template <typename Kind> WorkQueue::Phase phase_of(const Kind& c)
{
    return c.hidden ? WorkQueue::hidden : WorkQueue::shown;
}

// The running of a check: each compile and run queued for the workers and done by the runner,
// each run confined to its submission's folder and user.
class Work
{
  public:
    Work(const CheckSettings& settings, Runner& runner, Progress& progress, const UserIds* ids,
         const std::vector<std::size_t>& id_of)
        : settings_(settings), runner_(runner), progress_(progress), ids_(ids), id_of_(id_of)
    {
    }

    // Compiles each source once, and then runs the cases of the slots it built for; runs those
    // of the executables handed in; returns once everything has run.
    void run(const std::map<std::string, std::vector<Slot*>>& sources, Slots& slots)
    {
        for (const auto& [key, group] : sources)
            add_compile(key, group);
        for (std::vector<Slot>& submission : slots)
            for (Slot& slot : submission)
                if (slot.located.kind == Located::executable && slot.copy_failure.empty())
                    add_runs(slot);
        progress_.begin();
        queue_.run(settings_.jobs);
    }

  private:
    // The box of a run of the submission `s`.
    Confinement box(std::size_t s) const
    {
        Confinement confinement{.sandbox = &settings_.sandbox, .limits = settings_.limits};
        if (ids_ != nullptr)
        {
            confinement.uid = ids_->at(id_of_[s]);
            confinement.gid = ids_->at(id_of_[s]);
        }
        confinement.folder = folder_of(settings_, s).string();
        return confinement;
    }

    // How long a case of the slot is expected to take: as long as it took the last time, else
    // its own bound, the longest it may.
    std::chrono::milliseconds expected(const Slot& slot, std::size_t i) const
    {
        const std::chrono::milliseconds bound = limits_of(*slot.cases[i], settings_.limits).wall;
        return std::min(runner_.took_before(slot.digest, slot.cases[i]->name).value_or(bound),
                        bound);
    }

    // Whether a case takes long by nature: it took long the last time, or, where nothing is
    // known, it is given longer than an ordinary case.
    bool takes_long(const Slot& slot, std::size_t i) const
    {
        const std::optional<std::chrono::milliseconds> before =
            runner_.took_before(slot.digest, slot.cases[i]->name);
        return before ? *before >= kRunsAlone
                      : limits_of(*slot.cases[i], settings_.limits).wall > settings_.limits.wall;
    }

    // The cases of the slot as they share boxes. A case that takes seconds by nature runs in a
    // box of its own; the program's others share boxes, a few at a time, since a box takes
    // longer to make than most runs take. A hidden case shares its box with hidden cases alone:
    // what a run can tell of the runs before it in its box (how many process ids or file
    // numbers they used) never reaches a case that a student is shown.
    std::vector<std::vector<std::size_t>> boxes_of(const Slot& slot) const
    {
        std::vector<std::vector<std::size_t>> boxes;
        std::vector<std::size_t> together[2];
        for (std::size_t i = 0; i < slot.cases.size(); i++)
        {
            std::vector<std::size_t>& turns = together[slot.cases[i]->hidden ? 1 : 0];
            if (takes_long(slot, i))
                boxes.push_back({i});
            else if (turns.push_back(i); turns.size() == kRunsInABox)
                boxes.push_back(std::exchange(turns, {}));
        }
        for (std::vector<std::size_t>& turns : together)
            if (!turns.empty())
                boxes.push_back(std::move(turns));
        return boxes;
    }

    // How long the runs of one box are expected to take.
    std::chrono::milliseconds expected(const Slot& slot, const std::vector<std::size_t>& box) const
    {
        std::chrono::milliseconds cost{};
        for (const std::size_t i : box)
            cost += expected(slot, i);
        return cost;
    }

    // The longest work starts first (the cases that take seconds by nature): it sets the
    // check's length.
    void add_runs(Slot& slot)
    {
        const bool built = slot.located.kind == Located::source;
        const std::string host = built ? slot.compiled.executable : slot.executable;
        const std::vector<std::string> loads =
            built ? slot.compiled.loads : std::vector<std::string>{};
        for (const std::vector<std::size_t>& box : boxes_of(slot))
            add_turns(slot, host, loads, box);
        for (std::size_t i = 0; i < slot.dialogues.size(); i++)
        {
            progress_.expect(slot.submission);
            queue_.add(
                [this, &slot, host, loads, i]
                {
                    Confinement confinement = box(slot.submission);
                    const std::string path = run_path(confinement, host, slot.program->name, loads);
                    const auto start = std::chrono::steady_clock::now();
                    // A dialogue the checker could not hold is held once more, as a run is.
                    for (int attempt = 0; attempt < kAttempts; attempt++)
                    {
                        slot.conversations[i] =
                            runner_.converse(*slot.dialogues[i], path, &confinement,
                                             settings_.limits.wall, !slot.error_output_fails);
                        if (slot.conversations[i].reason != Reason::checker)
                            break;
                    }
                    slot.conversations[i].seconds =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                            .count();
                    progress_.finished(slot.submission);
                },
                std::chrono::milliseconds{}, WorkQueue::waiting, phase_of(*slot.dialogues[i]));
        }
    }

    // The cases of `slot` numbered `cases`, run in turn, in one box while they can.
    void add_turns(Slot& slot, const std::string& host, const std::vector<std::string>& loads,
                   const std::vector<std::size_t>& cases)
    {
        for (std::size_t i = 0; i < cases.size(); i++)
            progress_.expect(slot.submission);
        queue_.add(
            [this, &slot, host, loads, cases]
            {
                Confinement confinement = box(slot.submission);
                const std::string path = run_path(confinement, host, slot.program->name, loads);
                std::vector<Turn> turns;
                for (const std::size_t i : cases)
                {
                    const Case& c = *slot.cases[i];
                    turns.push_back(
                        {&c.input, limits_of(c, settings_.limits), c.output->size() + kShown + 1});
                }
                confinement.limits = turns.front().limits;
                auto start = std::chrono::steady_clock::now();
                const auto done = [&](std::size_t k, RunResult run)
                {
                    const std::size_t i = cases[k];
                    slot.runs[i] = std::move(run);
                    const auto end = std::chrono::steady_clock::now();
                    slot.seconds[i] = std::chrono::duration<double>(end - start).count();
                    runner_.took(
                        slot.digest, slot.cases[i]->name,
                        std::chrono::duration_cast<std::chrono::milliseconds>(end - start));
                    start = end;
                    progress_.finished(slot.submission);
                };
                std::vector<std::size_t> again;
                const auto ended = [&](std::size_t k, RunResult run)
                {
                    if (run.failure.empty())
                        return done(k, std::move(run));
                    again.push_back(k);
                    start = std::chrono::steady_clock::now();
                };
                runner_.run_in_turn(path, turns, confinement, ended);
                // A run the checker could not carry out is tried once more, in a box of its
                // own, once the box of the others is gone; a second failure is the checker's,
                // and the case is not graded.
                for (const std::size_t k : again)
                {
                    Confinement these = confinement;
                    these.limits = turns[k].limits;
                    RunOptions options;
                    options.keep = turns[k].keep;
                    options.confinement = &these;
                    start = std::chrono::steady_clock::now();
                    done(k, runner_.run(path, *turns[k].input, options));
                }
            },
            expected(slot, cases), WorkQueue::computing, phase_of(*slot.cases[cases.front()]));
    }

    // One compile for the slots of identical sources, built for the first; each of the others
    // runs its own copy of what was built. It starts as early as its slowest box of runs needs
    // it.
    void add_compile(const std::string& key, const std::vector<Slot*>& group)
    {
        std::chrono::milliseconds slowest{};
        for (const Slot* slot : group)
        {
            progress_.expect(slot->submission);
            for (const std::vector<std::size_t>& box : boxes_of(*slot))
                slowest = std::max(slowest, expected(*slot, box));
        }
        queue_.add(
            [this, key, group]
            {
                Slot& first = *group.front();
                std::error_code made;
                fs::create_directory(first.out_folder / "out", made);
                // A compile the checker could not carry out is tried once more, as a run is.
                Compiled compiled =
                    runner_.build(key, first.executable, first.program->name, built_in(first));
                for (int attempt = 1; attempt < kAttempts && compiled.ours; attempt++)
                    compiled =
                        runner_.build(key, first.executable, first.program->name, built_in(first));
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
                    progress_.finished(slot->submission);
            },
            kCompileTakes + slowest);
    }

    const CheckSettings& settings_;
    Runner& runner_;
    Progress& progress_;
    const UserIds* ids_;
    const std::vector<std::size_t>& id_of_;
    WorkQueue queue_;
};

// The verdicts, drawn from what ran alone; and the sources that two submissions share, for each
// program.
void decide(CheckResult& result, const std::vector<Submission>& submissions, const Slots& slots,
            const Limits& limits)
{
    for (std::size_t s = 0; s < submissions.size(); s++)
    {
        SubmissionResult submission;
        submission.name = submissions[s].given.filename().string();
        submission.provenance = submissions[s].provenance;
        submission.not_graded = submissions[s].inventory.not_graded;
        submission.empty = submissions[s].inventory.empty;
        for (const Slot& slot : slots[s])
            submission.programs.push_back(program_result(slot, submissions[s], limits));
        result.submissions.push_back(std::move(submission));
    }
    result.identical = identical_sources(result.submissions, result.programs);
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
        run_program(run_path(confinement, build.executable, "trial", build.loads), input, options);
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
                        if (access(path.c_str(), X_OK) != 0)
                        {
                            std::lock_guard lock(failures_mutex);
                            failures.push_back(file.path + ": case \"" + c.name + "\": our " +
                                               file.program + " is not at " + path +
                                               ", so it cannot give the output");
                            return;
                        }
                        RunOptions options;
                        options.limits.wall = c.timeout.count() > 0 ? c.timeout : kReferenceBound;
                        const RunResult run = run_program(path, c.input, options);
                        // Our programs end with 0: any other end (one that could not even
                        // start ends with 127) gives no output to keep.
                        if (run.failure.empty() && run.stopped_by == Limit::none &&
                            run.status.success())
                            c.output = run.out;
                        else
                        {
                            std::lock_guard lock(failures_mutex);
                            failures.push_back(file.path + ": case \"" + c.name + "\": our " +
                                               file.program + " did not run to its end");
                        }
                    },
                    std::chrono::milliseconds(c.timeout));
    queue.run(jobs);
    if (!failures.empty())
        throw std::runtime_error(failures.front());
}

CheckResult check(const std::string& folder, const CheckSettings& settings, Runner& runner)
{
    CheckResult result;
    for (const ProgramInfo& p : settings.programs)
        result.programs.push_back(p.name);
    result.strict = settings.strict;
    result.shard = settings.shard;
    result.shards = settings.shards;
    const std::vector<Submission> submissions = handed_in(fs::canonical(folder), settings, result);
    Progress progress(submissions.size(), settings);
    Slots slots = plan(submissions, settings);
    std::vector<std::size_t> id_of(submissions.size(), 0);
    const std::unique_ptr<UserIds> ids = give_users(slots, settings, id_of);
    if (!runner.problem().empty())
        result.warnings.push_back(runner.problem());
    Work work(settings, runner, progress, ids.get(), id_of);
    work.run(by_source(slots, runner), slots);
    decide(result, submissions, slots, settings.limits);
    return result;
}

CheckResult check(const std::string& folder, const CheckSettings& settings)
{
    const Compiler compiler{settings.compiler, &settings.sandbox, settings.compile_limits};
    BoxRunner runner(compiler, settings.scratch, settings.cache,
                     (fs::canonical(folder) / settings.within).string());
    return check(folder, settings, runner);
}

#include "grade.hpp"

#include "compare.hpp"
#include "run_program.hpp"
#include "terminal.hpp"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <linux/openat2.h>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// How much of an expected or actual output the report shows.
constexpr std::size_t kShown = 2048;

// Our own program's bound where a case gives none: it is trusted and may be slow under the
// sanitizers.
constexpr std::chrono::milliseconds kReferenceBound{120000};

// A pool of workers; a task may add further tasks, at the front when they should start first.
// Tasks that mostly wait (a dialogue at a terminal, read at a typist's pace) have workers of
// their own, so that they do not hold back the ones that compute.
class WorkQueue
{
  public:
    enum Line
    {
        computing,
        waiting
    };

    void add(std::function<void()> task, bool first = false, Line line = computing)
    {
        std::lock_guard lock(mutex_);
        if (first)
            tasks_[line].push_front(std::move(task));
        else
            tasks_[line].push_back(std::move(task));
        ready_.notify_all();
    }

    // Runs every task with `workers` workers on each line, until no task is left.
    void run(unsigned workers)
    {
        std::vector<std::thread> threads;
        for (unsigned i = 0; i < std::max(workers, 1U); i++)
            for (const Line line : {computing, waiting})
                threads.emplace_back([this, line] { work(line); });
        for (std::thread& t : threads)
            t.join();
    }

  private:
    void work(Line line)
    {
        std::unique_lock lock(mutex_);
        while (true)
        {
            ready_.wait(lock,
                        [&]
                        {
                            return !tasks_[line].empty() ||
                                   (busy_ == 0 && tasks_[computing].empty() &&
                                    tasks_[waiting].empty());
                        });
            if (tasks_[line].empty())
                return;
            std::function<void()> task = std::move(tasks_[line].front());
            tasks_[line].pop_front();
            busy_++;
            lock.unlock();
            task();
            lock.lock();
            busy_--;
            ready_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_[2];
    unsigned busy_ = 0;
};

bool is_file(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool is_executable(const fs::path& path)
{
    return is_file(path) && access(path.c_str(), X_OK) == 0;
}

// Where a program of a submission is, and in which form.
struct Located
{
    enum Kind
    {
        executable,
        source,
        not_executable,
        outside, // a link whose target lies outside the submission
        broken,  // a link that leads nowhere it can be read: a loop, an unreadable folder
        missing
    } kind = missing;
    fs::path path;     // the file itself, every link resolved
    std::string shown; // the path as the teacher sees it, from the submission's folder
    std::string why;   // what is wrong with a broken link
};

// The forms a program may take in a submission, in the order they are looked for: an
// executable named like ours, then its source in three layouts.
std::vector<std::string> forms(const ProgramInfo& program)
{
    const std::string& p = program.name;
    return {p, p + "/main.cpp", program.subsystem + "/" + p + "/main.cpp", p + ".cpp"};
}

// The first form that is there. A link is followed only within the submission (`folder` is
// canonical): one that leads out of it is reported and not graded.
Located locate(const fs::path& folder, const ProgramInfo& program)
{
    const std::vector<std::string> all = forms(program);
    // Where a form leads, when it is there at all (a dangling link is not).
    const auto found = [&](const std::string& form, Located::Kind kind) -> std::optional<Located>
    {
        std::error_code error;
        const fs::path resolved = fs::canonical(folder / form, error);
        if (error)
        {
            // A link that is there but cannot be followed is said to be so; nothing else is.
            std::error_code ignored;
            const bool link =
                fs::symlink_status(folder / form, ignored).type() == fs::file_type::symlink;
            if (!link || error == std::errc::no_such_file_or_directory)
                return std::nullopt;
            return Located{Located::broken, folder / form, form, error.message()};
        }
        if (!lies_within(resolved.string(), folder.string()))
            return Located{Located::outside, resolved, form, ""};
        return Located{kind, resolved, form, ""};
    };
    const auto graded_as_is = [](const Located& l)
    { return l.kind == Located::outside || l.kind == Located::broken; };
    if (const auto e = found(all[0], Located::executable);
        e && (graded_as_is(*e) || is_executable(e->path)))
        return *e;
    for (std::size_t i = 1; i < all.size(); i++)
        if (const auto s = found(all[i], Located::source);
            s && (graded_as_is(*s) || is_file(s->path)))
            return *s;
    if (const auto n = found(all[0], Located::not_executable); n && is_file(n->path))
        return *n;
    return {};
}

bool holds_a_program(const fs::path& folder, const std::vector<ProgramInfo>& programs)
{
    return std::any_of(programs.begin(), programs.end(),
                       [&](const ProgramInfo& p)
                       { return locate(folder, p).kind != Located::missing; });
}

std::string seconds(std::chrono::milliseconds bound)
{
    std::ostringstream text;
    text << static_cast<double>(bound.count()) / 1000 << " s";
    return text.str();
}

std::string size_text(std::size_t bytes)
{
    return bytes == 1 ? "1 byte" : std::to_string(bytes) + " bytes";
}

// One output as the report shows it: escaped on one line, cut after kShown bytes.
std::string shown_output(const std::string& kept, std::size_t size)
{
    if (size == 0)
        return "(empty)";
    std::string text = escaped(kept, kShown);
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

// The report's lines for an output that is not what it should be.
void describe_difference(CaseResult& result, const std::string& expected, const std::string& kept,
                         std::size_t size)
{
    const Difference d = first_difference(expected, kept);
    result.detail.push_back("expected: " + shown_output(expected, expected.size()));
    result.detail.push_back("actual:   " + shown_output(kept, size));
    result.detail.push_back("first difference: line " + std::to_string(d.line) + ", column " +
                            std::to_string(d.column));
    // Past the first few bytes the difference is shown where it lies, too.
    if (d.at > 40)
    {
        result.detail.push_back("  expected there: " + around(expected, d.at));
        result.detail.push_back("  actual there:   " + around(kept, d.at));
    }
    if (kept.size() == size)
    {
        const std::string note = final_newline_note(expected, kept);
        if (!note.empty())
            result.detail.push_back(note);
    }
}

void fail(CaseResult& result, const char* reason, const std::string& summary)
{
    result.passed = false;
    result.reason = reason;
    result.summary = summary;
}

// Judges one piped run against the output it must print.
CaseResult judge(const Case& c, const RunResult& run, const Limits& limits)
{
    const std::string& expected = *c.output;
    CaseResult result{c.name, c.input, true, "", "", {}};
    result.detail.push_back("input:    " + shown_output(c.input, c.input.size()));
    const bool same = run.out_size == expected.size() && run.out == expected;
    if (!run.failure.empty())
        fail(result, "exit-status", "could not be run: " + run.failure);
    else if (run.stopped_by == Limit::wall_time)
        fail(result, "timeout", "still running after " + seconds(limits.wall) + ", stopped");
    else if (run.stopped_by == Limit::cpu_time)
        fail(result, "timeout",
             "used more than " + std::to_string(limits.cpu_seconds()) + " s of CPU time, stopped");
    else if (run.stopped_by == Limit::output)
        fail(result, "output-limit",
             "more than " + size_in_units(limits.output) + " of output, stopped");
    else if (run.stopped_by == Limit::memory)
        fail(result, "memory",
             "ran out of memory (the limit is " + size_in_units(limits.memory) + ")");
    else if (run.status.signal != 0)
        fail(result, "signal", "ended by " + signal_name(run.status.signal));
    else if (!same)
        fail(result, "output", "output differs");
    else if (run.status.code != 0)
        fail(result, "exit-status",
             "exit status " + std::to_string(run.status.code) + ", though the output matches");
    else if (run.err_size != 0)
        fail(result, "stderr", "wrote to standard error, though the output matches");
    if (result.passed)
        return result;
    if (!same && result.reason != "timeout" && result.reason != "memory")
        describe_difference(result, expected, run.out, run.out_size);
    else if (!same)
        result.detail.push_back("output so far: " + shown_output(run.out, run.out_size));
    if (run.err_size != 0)
        result.detail.push_back("standard error: " + shown_output(run.err, run.err_size));
    if (run.status.code > 0 && result.reason != "exit-status")
        result.detail.push_back("exit status " + std::to_string(run.status.code));
    return result;
}

// The compiler's lines worth showing: from the first error on, or the warnings, ten at most,
// with the box's paths written as the teacher knows them.
std::vector<std::string> compiler_lines(const std::string& said, const std::string& inside,
                                        const std::string& shown)
{
    std::vector<std::string> lines;
    std::stringstream in(said);
    std::string line;
    bool error_seen = false;
    while (std::getline(in, line))
    {
        for (std::size_t at = 0;
             !inside.empty() && (at = line.find(inside, at)) != std::string::npos;)
        {
            line.replace(at, inside.size(), shown);
            at += shown.size();
        }
        error_seen = error_seen || line.find("error") != std::string::npos;
        if (error_seen || said.find("error") == std::string::npos)
            lines.push_back(escaped(line));
    }
    if (lines.size() > 10)
        lines.resize(10);
    return lines;
}

struct Build
{
    bool built = false;
    std::string executable;
    std::vector<std::string> said;
    std::string why;
};

// The path a program has in its run: inside a box, where it is bound read-only; without one,
// its own.
std::string run_path(Confinement& confinement, const std::string& host, const std::string& name)
{
    if (!confinement.sandbox->boxed())
        return host;
    const std::string inside_box = "/run/box/" + name;
    confinement.binds.push_back({host, inside_box, false});
    return inside_box;
}

// Compiles the copy of the source made in the program's own folder (`copy`, in its src/), so
// that what is compiled is what was checked; the compiler sees that copy and writes into a
// folder of its own beside it.
Build compile(const CheckSettings& settings, const fs::path& copy, const std::string& shown,
              const std::string& program)
{
    Build build;
    const fs::path copies = copy.parent_path();
    const fs::path built = copies.parent_path() / "out";
    const std::string file = copy.filename().string();
    std::error_code error;
    if (!fs::create_directory(built, error) ||
        (settings.sandbox.uid != static_cast<uid_t>(-1) &&
         chown(built.c_str(), settings.sandbox.uid, settings.sandbox.gid) != 0))
    {
        build.why = "the compiler's folder cannot be made in the scratch folder";
        return build;
    }
    Confinement confinement;
    confinement.sandbox = &settings.sandbox;
    confinement.limits = settings.compile_limits;
    const bool boxed = settings.sandbox.boxed();
    std::string inside_source = (copies / file).string();
    std::string inside_out = (built / program).string();
    if (boxed)
    {
        confinement.binds = {{copies.string(), "/run/src", false},
                             {built.string(), "/run/out", true}};
        inside_source = "/run/src/" + file;
        inside_out = "/run/out/" + program;
    }
    RunOptions options;
    options.args = build_flags();
    options.args.insert(options.args.end(), {inside_source, "-o", inside_out});
    options.keep = 64 * 1024;
    options.confinement = &confinement;
    const RunResult run = run_program(settings.compiler, "", options);
    const std::string shown_folder = fs::path(shown).parent_path().string();
    const std::string inside_folder = boxed ? "/run/src/" : copies.string() + "/";
    build.said = compiler_lines(run.err + run.out, inside_folder,
                                shown_folder.empty() ? "" : shown_folder + "/");
    build.executable = (built / program).string();
    if (run.stopped_by == Limit::wall_time || run.stopped_by == Limit::cpu_time)
        build.why = "the compiler did not finish within " + seconds(settings.compile_limits.wall);
    else if (run.stopped_by == Limit::memory)
        build.why = "the compiler ran out of memory (the limit is " +
                    size_in_units(settings.compile_limits.memory) + ")";
    else if (!run.failure.empty())
        build.why = "the compiler could not be run: " + run.failure;
    else if (!run.status.success() || !is_file(build.executable))
        build.why = "the compiler stopped with errors";
    else
        build.built = true;
    // What the box's user built is taken back, so that no later run, which is that user's too,
    // can change it.
    if (settings.sandbox.uid != static_cast<uid_t>(-1) &&
        (chown(built.c_str(), 0, 0) != 0 ||
         (build.built && chown(build.executable.c_str(), 0, 0) != 0)))
    {
        build.built = false;
        build.why = "the compiler's output cannot be taken back from the box's user";
    }
    return build;
}

// The largest source and executable that are copied in: far more than any exercise needs.
constexpr std::uintmax_t kSourceBound = 16 * 1024 * 1024;
constexpr std::uintmax_t kExecutableBound = 64 * 1024 * 1024;

// Copies a handed-in file, at `relative` within the submission's `folder` as it was resolved,
// into the checker's own folder; empty when it could, otherwise why not, as the end of a
// sentence about the file. The file is opened once, beneath the folder and through no link, and
// everything is read from that descriptor: a file swapped for a link after it was found is not
// followed.
std::string copy_in(int folder, const fs::path& relative, const fs::path& to, bool source)
{
    open_how how = {};
    how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    int from = static_cast<int>(syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how));
    // A kernel older than openat2 checks the last step alone.
    if (from < 0 && errno == ENOSYS)
        from = openat(folder, relative.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (from < 0)
        return std::string("cannot be read (") + std::strerror(errno) + ")";
    struct stat st = {};
    const std::uintmax_t bound = source ? kSourceBound : kExecutableBound;
    std::string why;
    if (fstat(from, &st) != 0 || !S_ISREG(st.st_mode))
        why = "cannot be read (not a plain file)";
    else if (static_cast<std::uintmax_t>(st.st_size) > bound)
        why = "is " + std::to_string(st.st_size) + " bytes, more than the " +
              size_in_units(static_cast<std::size_t>(bound)) + " " +
              (source ? "a source" : "a program") + " may have";
    const int into = why.empty() ? open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                                        source ? 0644 : 0755)
                                 : -1;
    if (why.empty() && into < 0)
        why = "cannot be copied into the scratch folder";
    // What was read is bounded too: the file may grow while it is copied.
    char buffer[65536];
    std::uintmax_t copied = 0;
    while (why.empty())
    {
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0 || (copied += static_cast<std::uintmax_t>(n)) > bound ||
            write(into, buffer, static_cast<std::size_t>(n)) != n)
            why = n < 0 ? std::string("cannot be read (") + std::strerror(errno) + ")"
                        : "grew past the bound while it was copied";
    }
    close(from);
    if (into >= 0)
        close(into);
    return why;
}

// Everything known about one program of one submission while the check runs.
struct Slot
{
    const ProgramInfo* program = nullptr;
    Located located;
    Build build;
    std::vector<const Case*> cases;
    std::vector<const TerminalDialogue*> dialogues;
    std::vector<RunResult> runs;
    std::vector<CaseResult> conversations;
    fs::path out_folder;
    std::string executable;   // the copy that runs, or that is compiled
    std::string copy_failure; // why no copy could be made
};

} // namespace

CaseResult converse(const TerminalDialogue& dialogue, const std::string& path,
                    const Confinement* confinement, std::chrono::milliseconds bound)
{
    CaseResult result{"terminal: " + dialogue.name, "", true, "", "", {}};
    for (const Keystrokes& k : dialogue.lines)
        result.input += k.type;
    result.detail.push_back("typed:    " + shown_output(result.input, result.input.size()));
    Terminal terminal(path, confinement, bound);
    if (!terminal.failure().empty())
    {
        fail(result, "exit-status", "could not be run: " + terminal.failure());
        return result;
    }
    // The screen is compared as the terminal shows it, with \r\n line ends.
    const auto compare = [&](const std::string& screen, const std::string& when) -> bool
    {
        const std::string expected = on_terminal(screen);
        const std::string actual = terminal.screen(expected.size(), expected.size() + kShown + 1);
        if (actual == expected)
            return true;
        fail(result, "prompt", "the screen " + when + " is not what it must be");
        describe_difference(result, expected, actual, actual.size());
        return false;
    };
    if (!compare(dialogue.screen, "before anything is typed"))
        return result;
    if (!terminal.waiting())
    {
        fail(result, "prompt", "not waiting for input before anything is typed");
        return result;
    }
    for (std::size_t i = 0; i < dialogue.lines.size(); i++)
    {
        terminal.type(dialogue.lines[i].type);
        const std::string line = "line " + std::to_string(i + 1);
        if (!compare(dialogue.lines[i].screen, "after typing " + line))
            return result;
        if (i + 1 < dialogue.lines.size() && !terminal.waiting())
        {
            fail(result, "prompt", "not waiting for input after " + line);
            return result;
        }
    }
    const ExitStatus status = terminal.exit_status();
    if (!status.known())
        fail(result, "timeout", "still running after the last line, stopped");
    else if (status.signal != 0)
        fail(result, "signal", "ended by " + signal_name(status.signal));
    else if (status.code != 0)
        fail(result, "exit-status", "exit status " + std::to_string(status.code));
    return result;
}

std::string trial_run(const CheckSettings& settings, const std::string& source,
                      const std::string& input, const std::string& expected)
{
    const Build build = compile(settings, source, "trial.cpp", "trial");
    if (!build.built)
        return "a trivial program cannot be compiled with " + settings.compiler + ": " + build.why +
               (build.said.empty() ? "" : ": " + build.said.front());
    Confinement confinement{&settings.sandbox, settings.limits, {}};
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

int SubmissionResult::matching() const
{
    return static_cast<int>(std::count_if(programs.begin(), programs.end(),
                                          [](const ProgramResult& p)
                                          { return p.verdict == "match"; }));
}

std::vector<std::string> build_flags()
{
    return {"-std=c++20", "-O2", "-fwrapv", "-ffp-contract=off", "-Wall", "-Wextra", "-Wpedantic"};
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

CheckResult check(const std::string& folder, const CheckSettings& settings)
{
    CheckResult result;
    std::vector<fs::path> submissions;
    const fs::path root = fs::canonical(folder);
    // A submission holds any program of the collection, graded or not; a class holds none.
    if (holds_a_program(root,
                        settings.collection.empty() ? settings.programs : settings.collection))
        submissions.push_back(root);
    else
    {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(root, error))
            if (entry.is_directory(error) && !entry.path().filename().string().starts_with("."))
                submissions.push_back(entry.path());
        std::sort(submissions.begin(), submissions.end());
        result.is_class = !submissions.empty();
        if (submissions.empty())
            submissions.push_back(root);
    }
    // A submission is graded within its own folder, every link resolved; one that cannot be
    // read is said to be so.
    std::vector<fs::path> folders;
    std::vector<bool> unreadable;
    std::vector<std::string> unreadable_why;
    // A submission of a class that is itself a link (to our build, to another student's
    // folder) is not graded.
    std::vector<std::string> link_of;
    for (const fs::path& submission : submissions)
    {
        std::error_code error;
        link_of.push_back(result.is_class && fs::is_symlink(submission, error)
                              ? fs::read_symlink(submission, error).string()
                              : "");
        fs::path resolved = fs::canonical(submission, error);
        if (!error)
            fs::directory_iterator(resolved, error);
        folders.push_back(error ? submission : resolved);
        unreadable.push_back(static_cast<bool>(error));
        unreadable_why.push_back(error ? error.message() : "");
    }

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
    // A case's own time bound, for one that takes seconds by nature.
    const auto limits_of = [&](const Case& c)
    {
        Limits limits = settings.limits;
        if (c.timeout.count() > 0)
            limits.wall = c.timeout;
        return limits;
    };
    // The cases that take seconds by nature start first: they set the check's length.
    const auto add_runs = [&](Slot& slot)
    {
        const std::string host =
            slot.located.kind == Located::source ? slot.build.executable : slot.executable;
        for (std::size_t i = 0; i < slot.cases.size(); i++)
        {
            const Case& c = *slot.cases[i];
            const bool slow = c.timeout.count() > 0;
            queue.add(
                [&, host, i]
                {
                    Confinement confinement{&settings.sandbox, limits_of(c), {}};
                    const std::string path = run_path(confinement, host, slot.program->name);
                    RunOptions options;
                    options.keep = c.output->size() + kShown + 1;
                    options.confinement = &confinement;
                    slot.runs[i] = run_program(path, c.input, options);
                },
                slow);
        }
        for (std::size_t i = 0; i < slot.dialogues.size(); i++)
            queue.add(
                [&, host, i]
                {
                    Confinement confinement{&settings.sandbox, settings.limits, {}};
                    const std::string path = run_path(confinement, host, slot.program->name);
                    slot.conversations[i] =
                        converse(*slot.dialogues[i], path, &confinement, settings.limits.wall);
                },
                false, WorkQueue::waiting);
    };
    std::error_code error;
    // Each submission's folder is held open while its files are copied, so that every one is
    // opened beneath it.
    std::vector<int> folder_fds;
    for (const fs::path& folder : folders)
        folder_fds.push_back(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t s = 0; s < submissions.size(); s++)
    {
        for (const ProgramInfo& program : settings.programs)
        {
            Slot slot;
            slot.program = &program;
            slot.located =
                unreadable[s] || !link_of[s].empty() ? Located{} : locate(folders[s], program);
            slot.cases = cases[program.name];
            slot.dialogues = dialogues[program.name];
            slot.runs.resize(slot.cases.size());
            slot.conversations.resize(slot.dialogues.size());
            slot.out_folder = fs::path(settings.scratch) / std::to_string(s) / program.name;
            // What runs, or is compiled, is a copy made in the program's own folder.
            if (slot.located.kind == Located::executable || slot.located.kind == Located::source)
            {
                const bool source = slot.located.kind == Located::source;
                fs::create_directory(slot.out_folder.parent_path(), error);
                fs::create_directory(slot.out_folder, error);
                if (source)
                    fs::create_directory(slot.out_folder / "src", error);
                slot.executable =
                    source ? (slot.out_folder / "src" / slot.located.path.filename()).string()
                           : (slot.out_folder / program.name).string();
                slot.copy_failure =
                    copy_in(folder_fds[s], fs::relative(slot.located.path, folders[s], error),
                            slot.executable, source);
            }
            slots[s].push_back(std::move(slot));
        }
        if (folder_fds[s] >= 0)
            close(folder_fds[s]);
    }
    for (std::vector<Slot>& submission : slots)
        for (Slot& slot : submission)
            if (slot.located.kind == Located::source && slot.copy_failure.empty())
                queue.add(
                    [&]
                    {
                        slot.build = compile(settings, slot.executable, slot.located.shown,
                                             slot.program->name);
                        if (slot.build.built)
                            add_runs(slot);
                    });
    for (std::vector<Slot>& submission : slots)
        for (Slot& slot : submission)
            if (slot.located.kind == Located::executable && slot.copy_failure.empty())
                add_runs(slot);
    queue.run(settings.jobs);

    for (std::size_t s = 0; s < submissions.size(); s++)
    {
        SubmissionResult submission;
        submission.name = submissions[s].filename().string();
        for (Slot& slot : slots[s])
        {
            ProgramResult program;
            program.program = slot.program->name;
            program.found = slot.located.shown;
            const std::string& name = slot.program->name;
            if (!link_of[s].empty())
            {
                program.verdict = "outside-link";
                program.why = "the submission is a link to " + link_of[s] + "; it is not graded";
            }
            else if (unreadable[s])
            {
                program.verdict = "unreadable";
                program.why = "the submission's folder cannot be read (" + unreadable_why[s] + ")";
            }
            else if (!slot.copy_failure.empty())
            {
                program.verdict = slot.copy_failure.find(" more than ") != std::string::npos
                                      ? "too-large"
                                      : "unreadable";
                program.why = slot.located.shown + " " + slot.copy_failure;
            }
            else if (slot.located.kind == Located::broken)
            {
                program.verdict = "unreadable";
                program.why = slot.located.shown + " is a link that cannot be followed (" +
                              slot.located.why + ")";
            }
            else if (slot.located.kind == Located::outside)
            {
                program.verdict = "outside-link";
                program.why = slot.located.shown + " is a link to " + slot.located.path.string() +
                              ", outside the submission; it is not graded";
            }
            else if (slot.located.kind == Located::missing)
            {
                program.verdict = "missing";
                program.why = "none of";
                for (const std::string& form : forms(*slot.program))
                    program.why += (form == name ? " " : ", ") + form;
            }
            else if (slot.located.kind == Located::not_executable)
            {
                program.verdict = "not-executable";
                program.why =
                    name + " is not executable (no run permission; chmod +x " + name + ")";
            }
            else if (slot.located.kind == Located::source && !slot.build.built)
            {
                program.verdict = "compile-error";
                program.why = slot.located.shown + ": " + slot.build.why;
                program.compiler = slot.build.said;
            }
            else
            {
                program.compiler = slot.build.said;
                for (std::size_t i = 0; i < slot.cases.size(); i++)
                    program.cases.push_back(
                        judge(*slot.cases[i], slot.runs[i], limits_of(*slot.cases[i])));
                for (CaseResult& c : slot.conversations)
                    program.cases.push_back(std::move(c));
                const bool all = std::all_of(program.cases.begin(), program.cases.end(),
                                             [](const CaseResult& c) { return c.passed; });
                program.verdict = all ? "match" : "differs";
            }
            submission.programs.push_back(std::move(program));
        }
        result.submissions.push_back(std::move(submission));
    }
    return result;
}

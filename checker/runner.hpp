// The runner: what grading asks of the machine (a source compiled, a program run with its input
// piped in, a dialogue held with it at a terminal) behind one interface, and the machine's own
// way of doing it. The grader takes a runner, so that a table of what ran can be graded without
// running anything.
#pragma once

#include "build.hpp"
#include "cache.hpp"
#include "cases.hpp"
#include "results.hpp"
#include "run_program.hpp"
#include "run_times.hpp"
#include "sandbox.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Every worker of a check calls its runner at once.
class Runner
{
  public:
    virtual ~Runner() = default;

    // Why compiles are not kept from one grading to the next, where they were to be: a warning
    // of the report's. Empty otherwise.
    virtual std::string problem() const = 0;

    // What a compile is known by: sources of the same key are compiled once.
    virtual std::string key(const std::string& source_bytes,
                            const std::string& file_name) const = 0;

    // Compiles the copy of a source at `source` as `program`, or takes the compile kept under
    // `key`; what was built, where it built, is at `to`.
    virtual Compiled build(const std::string& key, const std::string& source,
                           const std::string& program, const std::string& to) = 0;

    // Runs the program at `path` with `input` piped in.
    virtual RunResult run(const std::string& path, const std::string& input,
                          const RunOptions& options) = 0;

    // Runs the program at `path` once for each turn, one after another, each confined as
    // `confinement` with the turn's own bounds, and gives `done` each result as it ends.
    virtual void run_in_turn(const std::string& path, const std::vector<Turn>& turns,
                             const Confinement& confinement,
                             const std::function<void(std::size_t, RunResult)>& done)
    {
        for (std::size_t i = 0; i < turns.size(); i++)
        {
            Confinement these = confinement;
            these.limits = turns[i].limits;
            RunOptions options;
            options.keep = turns[i].keep;
            options.confinement = &these;
            done(i, run(path, *turns[i].input, options));
        }
    }

    // Holds the dialogue with the program at `path` at a terminal, and judges it; with
    // `error_apart`, what it writes to standard error is kept apart from the screen.
    virtual CaseResult converse(const TerminalDialogue& dialogue, const std::string& path,
                                const Confinement* confinement, std::chrono::milliseconds bound,
                                bool error_apart) = 0;

    // How long the case `name` of the program of `digest` took when it last ran, where that is
    // known; and how long it took now, for the next grading. Only the order of the work
    // depends on them.
    virtual std::optional<std::chrono::milliseconds> took_before(const std::string& digest,
                                                                 const std::string& name) const
    {
        (void)digest;
        (void)name;
        return std::nullopt;
    }
    virtual void took(const std::string& digest, const std::string& name,
                      std::chrono::milliseconds spent)
    {
        (void)digest;
        (void)name;
        (void)spent;
    }
};

// The machine's own: each compile in a folder of its own, in the box, unless the compile cache
// holds it; each run in the box, and each dialogue at a pseudo-terminal in it.
class BoxRunner : public Runner
{
  public:
    // Compiles are made in `scratch` and kept in the cache's folder `cache` (none: empty), which
    // must not lie within `checked`, the folder graded.
    BoxRunner(const Compiler& compiler, const std::string& scratch, const std::string& cache,
              const std::string& checked);

    std::string problem() const override;
    std::string key(const std::string& source_bytes, const std::string& file_name) const override;
    Compiled build(const std::string& key, const std::string& source, const std::string& program,
                   const std::string& to) override;
    RunResult run(const std::string& path, const std::string& input,
                  const RunOptions& options) override;
    void run_in_turn(const std::string& path, const std::vector<Turn>& turns,
                     const Confinement& confinement,
                     const std::function<void(std::size_t, RunResult)>& done) override;
    CaseResult converse(const TerminalDialogue& dialogue, const std::string& path,
                        const Confinement* confinement, std::chrono::milliseconds bound,
                        bool error_apart) override;
    std::optional<std::chrono::milliseconds> took_before(const std::string& digest,
                                                         const std::string& name) const override;
    void took(const std::string& digest, const std::string& name,
              std::chrono::milliseconds spent) override;

  private:
    Compiler compiler_;
    std::string scratch_;
    BuildCache cache_;
    RunTimes times_; // kept with the compiles
};

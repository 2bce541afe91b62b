#include "runner.hpp"

#include "box_trial.hpp"
#include "dialogue.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

namespace fs = std::filesystem;

BoxRunner::BoxRunner(const Compiler& compiler, const std::string& scratch, const std::string& cache,
                     const std::string& checked)
    : compiler_(compiler), scratch_(scratch), cache_(cache, compiler, checked),
      times_(cache_.folder())
{
}

std::optional<std::chrono::milliseconds> BoxRunner::took_before(const std::string& digest,
                                                                const std::string& name) const
{
    return times_.before(digest, name);
}

void BoxRunner::took(const std::string& digest, const std::string& name,
                     std::chrono::milliseconds spent)
{
    times_.took(digest, name, spent);
}

std::string BoxRunner::problem() const
{
    return cache_.problem();
}

std::string BoxRunner::key(const std::string& source_bytes, const std::string& file_name) const
{
    return cache_.key(source_bytes, file_name);
}

Compiled BoxRunner::build(const std::string& key, const std::string& source,
                          const std::string& program, const std::string& to)
{
    std::optional<Compiled> compiled = cache_.find(key, to);
    if (compiled)
    {
        if (compiled->built)
            compiled->loads = loads_of(*compiler_.sandbox, to);
        return *compiled;
    }
    // Compiled in a folder of its own, by the compilers' user, which no run becomes: nothing a
    // student's program may write is written by it, and what it built is copied into each
    // submission's folder once it has ended.
    std::string area = scratch_ + "/compile-XXXXXX";
    const bool made_area = mkdtemp(area.data()) != nullptr;
    const fs::path copy = fs::path(area) / "src" / fs::path(source).filename();
    if (!made_area || mkdir((fs::path(area) / "src").c_str(), 0700) != 0 ||
        !copy_file(source, copy.string(), 0644))
    {
        compiled = Compiled{};
        compiled->why = "the source cannot be copied for its compile";
        compiled->ours = true;
    }
    else
        compiled = compile(compiler_, copy, program);
    cache_.keep(key, *compiled);
    if (compiled->built && !copy_file(compiled->executable, to, 0755))
    {
        compiled->built = false;
        compiled->why = "what was built cannot be copied in the scratch folder";
        compiled->ours = true;
    }
    compiled->executable = to;
    remove_tree(area);
    return *compiled;
}

RunResult BoxRunner::run(const std::string& path, const std::string& input,
                         const RunOptions& options)
{
    return run_program(path, input, options);
}

void BoxRunner::run_in_turn(const std::string& path, const std::vector<Turn>& turns,
                            const Confinement& confinement,
                            const std::function<void(std::size_t, RunResult)>& done)
{
    ::run_in_turn(path, turns, confinement, done);
}

CaseResult BoxRunner::converse(const TerminalDialogue& dialogue, const std::string& path,
                               const Confinement* confinement, std::chrono::milliseconds bound,
                               bool error_apart)
{
    return ::converse(dialogue, path, confinement, bound, error_apart);
}

#include "build.hpp"

#include "beneath.hpp"
#include "box_trial.hpp"
#include "box_view.hpp"
#include "build_flags.hpp"
#include "compare.hpp"
#include "files.hpp"
#include "run_program.hpp"
#include "units.hpp"
#include "wording.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

bool is_file(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// What a compiler says when the machine stopped it, not the source: a disk that is full, a
// process of its own killed from outside, a program of its own that cannot be started.
bool said_by_the_machine(const std::string& said)
{
    for (const char* words : {"No space left on device", "Disk quota exceeded",
                              "Killed signal terminated program", "unable to execute command"})
        if (said.find(words) != std::string::npos)
            return true;
    return false;
}

// The fewest free inodes the file system of a compile's output must hold: it makes the
// executable and the list of the files read, and the linker a file or two of its own.
constexpr std::uintmax_t kCompileInodes = 16;

// The room the file system that holds `folder` has, where one can be told.
struct Room
{
    std::uintmax_t bytes = std::numeric_limits<std::uintmax_t>::max();
    std::uintmax_t inodes = std::numeric_limits<std::uintmax_t>::max();
};

Room room_of(const fs::path& folder)
{
    struct statvfs st = {};
    Room room;
    if (statvfs(folder.c_str(), &st) != 0)
        return room;
    room.bytes = static_cast<std::uintmax_t>(st.f_bavail) * st.f_frsize;
    // A file system that counts no inodes (f_files 0) has no bound on them.
    if (st.f_files != 0)
        room.inodes = st.f_favail;
    return room;
}

// Why a compile that failed where its output's file system had `room` at its start or its
// end is the checker's failure, not the source's: it had less free room than one file a
// compile may write (`file_size`), or too few free inodes. Empty where it had room.
std::string short_of_room(const Room& before, const Room& after, std::size_t file_size)
{
    const std::uintmax_t bytes = std::min(before.bytes, after.bytes);
    const std::uintmax_t inodes = std::min(before.inodes, after.inodes);
    if (bytes < file_size)
        return "the scratch folder's file system is full: " + std::to_string(bytes / 1024) +
               " KiB free, where a compile may write " + size_in_units(file_size) + " in a file";
    if (inodes < kCompileInodes)
        return "the scratch folder's file system is full: " + std::to_string(inodes) +
               " inodes free, where a compile may make " + std::to_string(kCompileInodes);
    return "";
}

// The largest source and executable that are copied in: far more than any exercise needs.
constexpr std::uintmax_t kSourceBound = 16 * 1024 * 1024;
constexpr std::uintmax_t kExecutableBound = 64 * 1024 * 1024;

} // namespace

std::string why_not_built(Ending ending, const Limits& limits)
{
    switch (ending)
    {
    case Ending::errors:
        return "the compiler stopped with errors";
    case Ending::cpu_time:
        return "the compiler " + cpu_time_used(limits.cpu_seconds());
    case Ending::memory:
        return "the compiler " + out_of_memory(limits.memory);
    case Ending::machine:
    case Ending::built:
        break;
    }
    return "";
}

std::vector<std::string> build_flags()
{
    std::vector<std::string> flags;
    for (const char* flag : kBuildFlags)
        if (*flag != '\0')
            flags.emplace_back(flag);
    return flags;
}

CopyFailure copy_in(int folder, const fs::path& relative, const fs::path& to, bool source)
{
    const int from = open_beneath(folder, relative);
    if (from < 0 && errno == EACCES)
        return {.why = Unrun::denied};
    if (from < 0)
        return {.why = Unrun::unreadable, .error = std::strerror(errno)};
    struct stat st = {};
    const std::uintmax_t bound = source ? kSourceBound : kExecutableBound;
    CopyFailure failure;
    if (fstat(from, &st) != 0 || !S_ISREG(st.st_mode))
        failure.why = Unrun::not_plain;
    else if (static_cast<std::uintmax_t>(st.st_size) > bound)
        failure = {.why = Unrun::too_large,
                   .size = static_cast<std::uintmax_t>(st.st_size),
                   .bound = bound,
                   .source = source};
    const int into = failure.empty() ? open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                                            source ? 0644 : 0755)
                                     : -1;
    if (failure.empty() && into < 0)
        failure.why = Unrun::not_copied;
    // What was read is bounded too: the file may grow while it is copied.
    char buffer[65536];
    std::uintmax_t copied = 0;
    while (failure.empty())
    {
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0)
            failure = {.why = Unrun::unreadable, .error = std::strerror(errno)};
        else if ((copied += static_cast<std::uintmax_t>(n)) > bound ||
                 write(into, buffer, static_cast<std::size_t>(n)) != n)
            failure.why = Unrun::grew;
    }
    close(from);
    if (into >= 0)
        close(into);
    return failure;
}

// The files a compile read, from the list the compiler wrote (make's syntax): those outside
// the copy's own folder `inside`.
std::vector<std::string> files_read(const std::string& listed, const std::string& inside)
{
    std::string text;
    for (std::size_t i = 0; i < listed.size(); i++)
        if (listed[i] == '\\' && i + 1 < listed.size() && listed[i + 1] == '\n')
            i++;
        else
            text += listed[i];
    std::istringstream words(text);
    std::vector<std::string> read;
    std::string word;
    words >> word; // the target
    while (words >> word)
        if (!word.starts_with(inside) && !word.starts_with("/run/") && word.starts_with("/"))
            read.push_back(word);
    return read;
}

bool copy_file(int from, const std::string& to, mode_t mode)
{
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    bool copied = out >= 0;
    char buffer[65536];
    while (copied)
    {
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n <= 0)
        {
            copied = n == 0;
            break;
        }
        copied = write(out, buffer, static_cast<std::size_t>(n)) == n;
    }
    if (out >= 0 && close(out) != 0)
        copied = false;
    return copied;
}

bool copy_file(const std::string& from, const std::string& to, mode_t mode)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return false;
    const bool copied = copy_file(in, to, mode);
    close(in);
    return copied;
}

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
            lines.push_back(line);
    }
    if (lines.size() > 10)
        lines.resize(10);
    return lines;
}

std::string run_path(Confinement& confinement, const std::string& host, const std::string& name,
                     const std::vector<std::string>& loads)
{
    if (!confinement.sandbox->boxed())
        return host;
    confinement.copies = own_copies(*confinement.sandbox, loads);
    const std::string inside_box = "/run/box/" + name;
    // In a box of its own copies, the program is one of them.
    if (confinement.copies.empty())
        confinement.binds.push_back({host, inside_box, false});
    else
        confinement.copies.push_back({host, inside_box, false});
    return inside_box;
}

namespace
{

// The folders of one compile: the copy's, the one it builds into, and the area that holds both.
struct CompileFolders
{
    fs::path copies;
    fs::path built;
    fs::path area;
};

// While it compiles, the compile's folder and its source are the compilers' user's alone.
bool hand_to_compilers(const CompileFolders& f, const Sandbox& sandbox, bool other_user)
{
    std::error_code error;
    return fs::create_directory(f.built, error) &&
           (!other_user || (chown(f.area.c_str(), sandbox.uid, sandbox.gid) == 0 &&
                            chmod(f.area.c_str(), 0700) == 0 &&
                            chown(f.copies.c_str(), sandbox.uid, sandbox.gid) == 0 &&
                            chmod(f.copies.c_str(), 0700) == 0 &&
                            chown(f.built.c_str(), sandbox.uid, sandbox.gid) == 0));
}

// What the compilers' user built is taken back, and its folder, which no other user may then
// enter: what is run is a copy of it.
bool take_back(const CompileFolders& f, const Compiled& compiled)
{
    return chown(f.area.c_str(), 0, 0) == 0 && chmod(f.area.c_str(), 0700) == 0 &&
           chown(f.copies.c_str(), 0, 0) == 0 && chown(f.built.c_str(), 0, 0) == 0 &&
           (!compiled.built || chown(compiled.executable.c_str(), 0, 0) == 0);
}

// Runs the compiler on the copy `file`, in a box where there is one, listing the files it reads
// beside what it builds, for the cache to check.
RunResult run_compiler(const Compiler& compiler, const CompileFolders& f, const std::string& file,
                       const std::string& program, bool boxed)
{
    Confinement confinement;
    confinement.sandbox = compiler.sandbox;
    confinement.limits = compiler.limits;
    confinement.compiling = true;
    std::string inside_source = (f.copies / file).string();
    std::string inside_out = (f.built / program).string();
    if (boxed)
    {
        confinement.binds = {{f.copies.string(), "/run/src", false},
                             {f.built.string(), "/run/out", true}};
        inside_source = "/run/src/" + file;
        inside_out = "/run/out/" + program;
    }
    RunOptions options;
    options.args = build_flags();
    options.args.insert(options.args.end(),
                        {"-MD", "-MF", inside_out + ".d", inside_source, "-o", inside_out});
    options.keep = 64 * 1024;
    options.confinement = &confinement;
    return run_program(compiler.path, "", options);
}

// How the compile ended, and why nothing was built where nothing was; `listed` is the list of
// the files read, which the compiler writes once they are all read: not where a header was not
// found, nor where the compiler was stopped.
void decide_ending(Compiled& compiled, const RunResult& run, const Limits& limits,
                   const std::string& listed)
{
    // The compiler's own process (cc1plus under g++) may be the one the CPU bound stops, and the
    // driver then ends with a code, having used up that bound.
    const bool out_of_cpu =
        run.stopped_by == Limit::cpu_time ||
        (run.stopped_by == Limit::none && run.failure.empty() && !run.status.success() &&
         run.cpu + std::chrono::milliseconds(100) >= std::chrono::seconds(limits.cpu_seconds()));
    if (out_of_cpu)
        compiled.ending = Ending::cpu_time;
    else if (run.stopped_by == Limit::memory)
        compiled.ending = Ending::memory;
    else if (run.stopped_by == Limit::wall_time)
        compiled.why = "the compiler did not finish within " + seconds(limits.wall);
    else if (!run.failure.empty())
    {
        compiled.why = "the compiler could not be run: " + run.failure;
        compiled.ours = true;
    }
    else if (run.status.signal != 0 || run.stopped_by != Limit::none)
        compiled.why = "the compiler did not run to its end";
    else if (!run.status.success() || !is_file(compiled.executable))
    {
        compiled.why = why_not_built(Ending::errors, limits);
        // The errors are the source's own where the compiler read every file it looked for and
        // says nothing of the machine.
        if (!listed.empty() && !said_by_the_machine(compiled.said))
            compiled.ending = Ending::errors;
    }
    else
    {
        compiled.built = true;
        compiled.ending = Ending::built;
    }
    if (compiled.ending == Ending::cpu_time || compiled.ending == Ending::memory)
        compiled.why = why_not_built(compiled.ending, limits);
}

} // namespace

Compiled compile(const Compiler& compiler, const fs::path& copy, const std::string& program)
{
    Compiled compiled;
    const Sandbox& sandbox = *compiler.sandbox;
    const CompileFolders folders{copy.parent_path(), copy.parent_path().parent_path() / "out",
                                 copy.parent_path().parent_path()};
    const bool other_user = sandbox.uid != static_cast<uid_t>(-1);
    if (!hand_to_compilers(folders, sandbox, other_user))
    {
        compiled.why = "the compiler's folder cannot be made in the scratch folder";
        compiled.ours = true;
        return compiled;
    }
    const bool boxed = sandbox.boxed();
    const Room before = room_of(folders.built);
    const RunResult run = run_compiler(compiler, folders, copy.filename().string(), program, boxed);
    const Room after = room_of(folders.built);
    compiled.said = run.err + run.out;
    compiled.inside = boxed ? "/run/src/" : folders.copies.string() + "/";
    compiled.executable = (folders.built / program).string();
    const std::string listed = file_text(compiled.executable + ".d");
    decide_ending(compiled, run, compiler.limits, listed);
    // A compile that fails where its output's file system is full, or filled while it ran, is
    // no fault of the source's, however it ended and whatever the compiler said: the file
    // system tells, never the compiler's words, which a source's #error may choose. An end the
    // source chose (its CPU time or memory used up) stays its own.
    const bool source_chose =
        compiled.ending == Ending::cpu_time || compiled.ending == Ending::memory;
    if (!compiled.built && !compiled.ours && !source_chose)
    {
        const std::string full = short_of_room(before, after, compiler.limits.file_size);
        if (!full.empty())
        {
            compiled.ending = Ending::machine;
            compiled.why = full;
            compiled.ours = true;
        }
    }
    compiled.read = files_read(listed, compiled.inside);
    if (compiled.built)
        compiled.loads = loads_of(sandbox, compiled.executable);
    if (other_user && !take_back(folders, compiled))
    {
        compiled.built = false;
        compiled.ending = Ending::machine;
        compiled.why = "the compiler's output cannot be taken back from the box's user";
        compiled.ours = true;
    }
    return compiled;
}

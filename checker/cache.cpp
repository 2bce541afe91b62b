#include "cache.hpp"

#include "cgroup.hpp"
#include "locate.hpp"
#include "paths.hpp"
#include "run_program.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

bool write_text(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    return static_cast<bool>(out);
}

// Why `folder` (absolute) could be changed by another user than this one: it, or a folder
// above it, is another user's or can be written by others (a sticky folder of root's, such as
// /tmp, aside). Empty where none can.
std::string open_to_others(const fs::path& folder)
{
    for (fs::path at = folder; !at.empty(); at = at.parent_path())
    {
        struct stat st = {};
        if (lstat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return at.string() + " is not a folder";
        const bool own = st.st_uid == geteuid() || st.st_uid == 0;
        const bool open = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
                          !((st.st_mode & S_ISVTX) != 0 && st.st_uid == 0 && at != folder);
        if (!own || open)
            return at == folder ? "is not this user's alone"
                                : "lies in " + at.string() + ", which another user can change";
        if (at == at.root_path())
            break;
    }
    return "";
}

// A file of an entry of the cache, read through no link: none where it is not a plain file of
// ours.
std::optional<std::string> kept_text(int entry, const char* name)
{
    const int fd = openat(entry, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st = {};
    std::string text;
    bool fine = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
    char buffer[65536];
    for (ssize_t n = 0; fine && (n = read(fd, buffer, sizeof buffer)) != 0;)
    {
        fine = n > 0;
        if (fine)
            text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return fine ? std::optional<std::string>(text) : std::nullopt;
}

// A folder of the cache (or the cache itself), opened through no link; -1 where it is not a
// folder of ours.
int open_own_folder(int at, const char* name)
{
    const int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st = {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_uid != geteuid()))
    {
        close(fd);
        return -1;
    }
    return fd;
}

// The names in a folder, read through its descriptor, which stays open.
std::vector<std::string> names_in(int folder)
{
    std::vector<std::string> names;
    const int listing = dup(folder);
    DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
    if (dir == nullptr)
    {
        if (listing >= 0)
            close(listing);
        return names;
    }
    rewinddir(dir);
    while (const dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
}

// What an entry takes, by the rule of the bounds: the folder's own space, and each file's length
// or space on disk, whichever is more.
std::uintmax_t entry_size(int entry)
{
    struct stat st = {};
    if (fstat(entry, &st) != 0)
        return 0;
    std::uintmax_t size = static_cast<std::uintmax_t>(st.st_blocks) * 512;
    for (const std::string& name : names_in(entry))
        if (fstatat(entry, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            size += std::max(static_cast<std::uintmax_t>(st.st_size),
                             static_cast<std::uintmax_t>(st.st_blocks) * 512);
    return size;
}

// Removes a folder of the cache through descriptors: each name in it is unlinked, never
// followed. An entry holds files alone; a folder that holds another folder is left.
void remove_folder(int cache, const std::string& name)
{
    const int fd = openat(cache, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
    {
        for (const std::string& inside : names_in(fd))
            unlinkat(fd, inside.c_str(), 0);
        close(fd);
    }
    unlinkat(cache, name.c_str(), AT_REMOVEDIR);
}

// Drops an entry: it is renamed out of the way in one step, so that its key is free at once and
// a grading that is reading it gets the whole of each file it opened, or fails to open the rest
// and compiles afresh; then it is removed. A name taken already (in another process namespace)
// fails the rename where it is not an empty folder, and the entry waits for the next trim.
void drop(int cache, const std::string& name)
{
    static std::atomic<unsigned> dropped{0};
    const std::string gone = "gone-" + std::to_string(getpid()) + "-" +
                             std::to_string(std::time(nullptr)) + "-" + std::to_string(dropped++);
    if (renameat(cache, name.c_str(), cache, gone.c_str()) == 0)
        remove_folder(cache, gone);
}

bool is_key(const std::string& name)
{
    return name.size() == 64 &&
           std::all_of(name.begin(), name.end(),
                       [](char ch)
                       { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'); });
}

// How each end of a compile is named in its entry.
struct EndingName
{
    Ending ending;
    const char* name;
};

constexpr EndingName kEndingNames[] = {
    {Ending::built, "built"},
    {Ending::errors, "errors"},
    {Ending::cpu_time, "cpu-time"},
    {Ending::memory, "memory"},
};

std::string name_of(Ending ending)
{
    for (const EndingName& e : kEndingNames)
        if (e.ending == ending)
            return e.name;
    return "";
}

// An entry being written for longer than this was left by a grading that was stopped.
constexpr std::time_t kAbandoned = 60 * 60;

// The size and time of change of a file the compiler read, as they are now.
std::string file_state(const std::string& path)
{
    struct stat st = {};
    if (stat(path.c_str(), &st) != 0)
        return "none";
    return std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

} // namespace

BuildCache::BuildCache(const std::string& folder, const Compiler& compiler,
                       const std::string& checked)
    : folder_(folder), limits_(compiler.limits)
{
    if (folder_.empty())
        return;
    std::error_code error;
    if (lies_within(folder_, checked))
        problem_ = "lies within the folder being checked";
    else if (fs::create_directories(folder_, error), error)
        problem_ = "cannot be made (" + error.message() + ")";
    else
        problem_ = open_to_others(folder_);
    if (!problem_.empty())
    {
        problem_ = "the cache folder " + folder_ + " " + problem_ +
                   ", so every source is compiled afresh (choose another folder with --cache, "
                   "or give --no-cache)";
        folder_.clear();
        return;
    }
    chmod(folder_.c_str(), 0700);
    // The compiler is known by its path, its file and what it says of its version: an upgrade
    // changes at least one.
    const fs::path real = fs::canonical(compiler.path, error);
    RunOptions options;
    options.args = {"--version"};
    options.keep = 4096;
    const RunResult version = run_program(compiler.path, "", options);
    identity_ = real.string() + "\n" + file_state(real.string()) + "\n" + version.out;
    // A compile stopped by a bound is kept for that bound alone.
    const Sandbox& sandbox = *compiler.sandbox;
    identity_ +=
        "\n" + std::to_string(limits_.cpu_seconds()) + " s of CPU time, " +
        std::to_string(limits_.wall.count()) + " ms, " + std::to_string(limits_.memory) + " bytes" +
        (sandbox.cgroups != nullptr && sandbox.cgroups->version != 0 ? " for the whole run"
                                                                     : " for each process");
    std::lock_guard lock(trimming_);
    trim();
}

const std::string& BuildCache::problem() const
{
    return problem_;
}

std::string BuildCache::key(const std::string& source_bytes, const std::string& file_name) const
{
    std::string all = "compile 3\n" + identity_ + "\n";
    for (const std::string& flag : build_flags())
        all += flag + '\0';
    all += "\n" + file_name + '\0' + source_bytes;
    return sha256(all);
}

std::optional<Compiled> BuildCache::find(const std::string& key, const std::string& to) const
{
    if (folder_.empty())
        return std::nullopt;
    const int entry = open_own_folder(AT_FDCWD, (fs::path(folder_) / key).c_str());
    if (entry < 0)
        return std::nullopt;
    const std::optional<Compiled> compiled = [&]() -> std::optional<Compiled>
    {
        const std::optional<std::string> said = kept_text(entry, "said");
        const std::optional<std::string> inside = kept_text(entry, "inside");
        const std::optional<std::string> headers = kept_text(entry, "headers");
        if (!said || !inside || !headers)
            return std::nullopt;
        // Every file the compiler read, headers and libraries, is as it was then.
        std::istringstream lines(*headers);
        std::string state;
        std::string path;
        while (std::getline(lines, state, '\t') && std::getline(lines, path))
            if (file_state(path) != state)
                return std::nullopt;
        const std::optional<std::string> ended = kept_text(entry, "ending");
        const auto ending =
            std::find_if(std::begin(kEndingNames), std::end(kEndingNames),
                         [&](const EndingName& e) { return ended && *ended == e.name; });
        if (ending == std::end(kEndingNames))
            return std::nullopt;
        Compiled found;
        found.ending = ending->ending;
        found.said = *said;
        found.inside = *inside;
        if (found.ending != Ending::built)
        {
            found.why = why_not_built(found.ending, limits_);
            return found;
        }
        const int program = openat(entry, "program", O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        struct stat st = {};
        const bool copied = program >= 0 && fstat(program, &st) == 0 && S_ISREG(st.st_mode) &&
                            st.st_uid == geteuid() && copy_file(program, to, 0755);
        if (program >= 0)
            close(program);
        if (!copied)
            return std::nullopt;
        found.built = true;
        found.executable = to;
        return found;
    }();
    // The entry's time is the time it was last used: the trim drops the oldest first.
    if (compiled)
        futimens(entry, nullptr);
    close(entry);
    return compiled;
}

void BuildCache::keep(const std::string& key, const Compiled& compiled)
{
    if (folder_.empty() || compiled.ending == Ending::machine)
        return;
    std::string headers;
    for (const std::string& path : compiled.read)
        headers += file_state(path) + "\t" + path + "\n";
    const bool built = compiled.ending == Ending::built;
    const int program =
        built ? open(compiled.executable.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW) : -1;
    struct stat st = {};
    const bool small = (!built || (program >= 0 && fstat(program, &st) == 0)) &&
                       compiled.said.size() + compiled.inside.size() + headers.size() +
                               static_cast<std::uintmax_t>(st.st_size) <=
                           kCacheEntryBound;
    const int cache = small ? open_own_folder(AT_FDCWD, folder_.c_str()) : -1;
    std::string made = (fs::path(folder_) / "new-XXXXXX").string();
    if (cache >= 0 && mkdtemp(made.data()) != nullptr)
    {
        const fs::path entry = made;
        const std::string name = entry.filename().string();
        const bool written = write_text(entry / "said", compiled.said) &&
                             write_text(entry / "inside", compiled.inside) &&
                             write_text(entry / "headers", headers) &&
                             write_text(entry / "ending", name_of(compiled.ending)) &&
                             (!built || copy_file(program, entry / "program", 0700));
        const int folder = open_own_folder(cache, name.c_str());
        const std::uintmax_t size = folder >= 0 ? entry_size(folder) : 0;
        if (folder >= 0)
            close(folder);
        // One rename puts it in place whole; where another grading kept it first, that one
        // stays.
        if (written && renameat(cache, name.c_str(), cache, key.c_str()) == 0)
        {
            std::lock_guard lock(trimming_);
            size_ += size;
            if (size_ > kCacheBound)
                trim();
        }
        else
            remove_folder(cache, name);
    }
    if (cache >= 0)
        close(cache);
    if (program >= 0)
        close(program);
}

const std::string& BuildCache::folder() const
{
    return folder_;
}

void BuildCache::trim()
{
    const int cache = open_own_folder(AT_FDCWD, folder_.c_str());
    if (cache < 0)
        return;
    struct Entry
    {
        timespec used;
        std::string name;
        std::uintmax_t size;
    };
    std::vector<Entry> entries;
    std::uintmax_t total = 0;
    const std::time_t now = std::time(nullptr);
    for (const std::string& name : names_in(cache))
    {
        struct stat st = {};
        if (fstatat(cache, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != geteuid())
            continue;
        // What a grading that was stopped left: an entry half removed, or half written.
        if (name.starts_with("gone-") ||
            (name.starts_with("new-") && st.st_mtim.tv_sec < now - kAbandoned))
            remove_folder(cache, name);
        if (!is_key(name))
            continue;
        const int entry = open_own_folder(cache, name.c_str());
        if (entry < 0)
            continue;
        entries.push_back({st.st_mtim, name, entry_size(entry)});
        close(entry);
        total += entries.back().size;
    }
    if (total > kCacheBound)
    {
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b)
                  {
                      return std::tie(a.used.tv_sec, a.used.tv_nsec, a.name) <
                             std::tie(b.used.tv_sec, b.used.tv_nsec, b.name);
                  });
        for (const Entry& entry : entries)
        {
            if (total <= kCacheTrimmedTo)
                break;
            drop(cache, entry.name);
            total -= entry.size;
        }
    }
    size_ = total;
    close(cache);
}

#include "cache.hpp"

#include "locate.hpp"
#include "run_program.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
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

// A file of the cache, read through no link: empty where it is not a plain file of ours.
std::optional<std::string> kept_text(const fs::path& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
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

BuildCache::BuildCache(const std::string& folder, const std::string& compiler,
                       const std::string& checked)
    : folder_(folder)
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
    const fs::path real = fs::canonical(compiler, error);
    RunOptions options;
    options.args = {"--version"};
    options.keep = 4096;
    const RunResult version = run_program(compiler, "", options);
    identity_ = real.string() + "\n" + file_state(real.string()) + "\n" + version.out;
}

const std::string& BuildCache::problem() const
{
    return problem_;
}

std::string BuildCache::key(const std::string& source_bytes, const std::string& file_name) const
{
    std::string all = "compile 2\n" + identity_ + "\n";
    for (const std::string& flag : build_flags())
        all += flag + '\0';
    all += "\n" + file_name + '\0' + source_bytes;
    return sha256(all);
}

std::optional<Compiled> BuildCache::find(const std::string& key, const std::string& to) const
{
    if (folder_.empty())
        return std::nullopt;
    const fs::path entry = fs::path(folder_) / key;
    struct stat st = {};
    if (lstat(entry.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return std::nullopt;
    const std::optional<std::string> said = kept_text(entry / "said");
    const std::optional<std::string> inside = kept_text(entry / "inside");
    const std::optional<std::string> headers = kept_text(entry / "headers");
    if (!said || !inside || !headers)
        return std::nullopt;
    // Every file the compiler read, headers and libraries, is as it was then.
    std::istringstream lines(*headers);
    std::string state;
    std::string path;
    while (std::getline(lines, state, '\t') && std::getline(lines, path))
        if (file_state(path) != state)
            return std::nullopt;
    Compiled compiled;
    compiled.lasting = true;
    compiled.built = true;
    compiled.said = *said;
    compiled.inside = *inside;
    compiled.executable = to;
    if (!copy_file(entry / "program", to, 0755))
        return std::nullopt;
    return compiled;
}

void BuildCache::keep(const std::string& key, const Compiled& compiled) const
{
    // What did not build is not kept: a header installed since may mend it.
    if (folder_.empty() || !compiled.lasting || !compiled.built)
        return;
    std::string made = (fs::path(folder_) / "new-XXXXXX").string();
    if (mkdtemp(made.data()) == nullptr)
        return;
    const fs::path entry = made;
    std::string headers;
    for (const std::string& path : compiled.read)
        headers += file_state(path) + "\t" + path + "\n";
    const bool written = write_text(entry / "said", compiled.said) &&
                         write_text(entry / "inside", compiled.inside) &&
                         write_text(entry / "headers", headers) &&
                         copy_file(compiled.executable, entry / "program", 0700);
    // One rename puts it in place whole; where another grading kept it first, that one stays.
    std::error_code error;
    if (written)
        fs::rename(entry, fs::path(folder_) / key, error);
    if (!written || error)
        fs::remove_all(entry, error);
}

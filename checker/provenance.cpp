#include "provenance.hpp"

#include "beneath.hpp"
#include "descriptor.hpp"
#include "process.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <git2.h>
#include <linux/openat2.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

bool all_digits(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool lower_word(const std::string& text)
{
    return !text.empty() &&
           text.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
}

// libgit2, set up once a process: the configuration of the machine and of the user is not
// read, so that what a repository is read as does not depend on who grades it. A repository
// owned by another user is opened all the same: the check only reads it, and runs nothing that
// its configuration names, which is what the owner's check guards against.
class Library
{
  public:
    Library()
    {
        git_libgit2_init();
        for (const int level : {GIT_CONFIG_LEVEL_SYSTEM, GIT_CONFIG_LEVEL_XDG,
                                GIT_CONFIG_LEVEL_GLOBAL, GIT_CONFIG_LEVEL_PROGRAMDATA})
            git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, level, "");
        git_libgit2_opts(GIT_OPT_SET_OWNER_VALIDATION, 0);
    }
    ~Library()
    {
        git_libgit2_shutdown();
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

void set_up_library()
{
    static const Library library;
}

std::string last_error()
{
    const git_error* error = git_error_last();
    return error != nullptr && error->message != nullptr ? error->message : "unknown error";
}

// Whether the entry of `dir` is a link, or one that makes the repository reach outside its
// folder: objects borrowed from another (alternates), or a common folder elsewhere.
bool reaches_out(int dir)
{
    struct stat st = {};
    for (const char* entry : {"HEAD", "objects", "refs", "packed-refs", "config"})
        if (fstatat(dir, entry, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            return true;
    for (const char* entry : {"commondir", "objects/info/alternates", "gitdir"})
        if (fstatat(dir, entry, &st, AT_SYMLINK_NOFOLLOW) == 0)
            return true;
    return false;
}

// What the copy of a repository may take: its refs (HEAD, refs/, packed-refs), read whole by
// libgit2, and then the objects that hold HEAD's commit (one loose object, or the packs).
struct CopyBudget
{
    std::uint64_t bytes;
    std::size_t entries;
    int depth; // of folders below the one copied
};

constexpr CopyBudget kRefsBudget = {std::uint64_t{16} << 20, 10000, 16};
constexpr CopyBudget kObjectsBudget = {std::uint64_t{256} << 20, 1000, 1};

// Copies the file `name` of the folder open at `from` into the folder open at `to`: a plain
// file, opened beneath `from` through no link and without waiting, of no more bytes than the
// budget has left. Empty, or why it was not copied, naming it as `shown`.
std::string copy_file(int from, int to, const std::string& name, const std::string& shown,
                      CopyBudget& budget)
{
    struct stat st = {};
    if (fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return shown + ": " + std::strerror(errno);
    if (S_ISLNK(st.st_mode))
        return shown + " is a link";
    if (!S_ISREG(st.st_mode))
        return shown + " is not a plain file";
    const Descriptor in(open_beneath(from, name));
    if (!in.valid() || fstat(in.get(), &st) != 0)
        return shown + ": " + std::strerror(errno);
    if (!S_ISREG(st.st_mode))
        return shown + " is not a plain file";
    if (static_cast<std::uint64_t>(st.st_size) > budget.bytes)
        return shown + " is larger than what is read of a repository";
    const Descriptor out(
        openat(to, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid())
        return "its copy of " + shown + " cannot be made: " + std::strerror(errno);
    const int error = copy_within_budget(in.get(), out.get(), budget.bytes);
    // A file that grows while it is read is held to the budget all the same.
    if (error == EFBIG)
        return shown + " is larger than what is read of a repository";
    if (error != 0)
        return shown + ": " + std::strerror(error);
    return "";
}

// Copies the folder `name` of the folder open at `from`, and all in it, into `to`: plain files
// and folders alone, opened through no link, within the budget's bytes, entries and depth.
std::string copy_folder(int from, int to, const std::string& name, const std::string& shown,
                        CopyBudget& budget, int depth = 0)
{
    struct stat st = {};
    if (fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return shown + ": " + std::strerror(errno);
    if (S_ISLNK(st.st_mode))
        return shown + " is a link";
    if (!S_ISDIR(st.st_mode))
        return shown + " is not a folder";
    if (depth > budget.depth)
        return shown + " lies deeper than what is read of a repository";
    const Listing entries = list_beneath(from, name);
    if (!entries)
        return shown + ": " + std::strerror(errno);
    if (mkdirat(to, name.c_str(), 0700) != 0 && errno != EEXIST)
        return "its copy of " + shown + " cannot be made: " + std::strerror(errno);
    const Descriptor out(openat(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!out.valid())
        return "its copy of " + shown + " cannot be made: " + std::strerror(errno);
    while (const dirent* entry = readdir(entries.get()))
    {
        const std::string child = entry->d_name;
        if (child == "." || child == "..")
            continue;
        if (budget.entries == 0)
            return shown + " holds more entries than are read of a repository";
        budget.entries--;
        if (fstatat(dirfd(entries.get()), child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return shown + "/" + child + ": " + std::strerror(errno);
        const std::string said =
            S_ISDIR(st.st_mode)
                ? copy_folder(dirfd(entries.get()), out.get(), child, shown + "/" + child, budget,
                              depth + 1)
                : copy_file(dirfd(entries.get()), out.get(), child, shown + "/" + child, budget);
        if (!said.empty())
            return said;
    }
    return "";
}

// The configuration of every copy: no include, no command, nothing of the student's.
constexpr char kOwnConfig[] = "[core]\n\trepositoryformatversion = 0\n\tbare = true\n";

// Copies the refs of the repository open at `git` into the folder open at `copy`, with a
// configuration of our own and no objects yet; empty, or why it cannot be.
std::string copy_refs(int git, int copy)
{
    CopyBudget budget = kRefsBudget;
    struct stat st = {};
    for (const char* name : {"HEAD", "packed-refs"})
        if (fstatat(git, name, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
            if (std::string said = copy_file(git, copy, name, std::string(".git/") + name, budget);
                !said.empty())
                return said;
    if (fstatat(git, "refs", &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
        if (std::string said = copy_folder(git, copy, "refs", ".git/refs", budget); !said.empty())
            return said;
    const Descriptor config(
        openat(copy, "config", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!config.valid() || mkdirat(copy, "objects", 0700) != 0 ||
        write(config.get(), kOwnConfig, sizeof kOwnConfig - 1) !=
            static_cast<ssize_t>(sizeof kOwnConfig - 1))
        return std::string("its copy cannot be made: ") + std::strerror(errno);
    return "";
}

// Copies the objects that may hold the commit `hex` into the copy's objects: its loose object,
// if there is one, and the packs.
std::string copy_objects(int git, int copy, const std::string& hex)
{
    CopyBudget budget = kObjectsBudget;
    struct stat st = {};
    const Descriptor objects(
        open_within(git, "objects", O_RDONLY | O_DIRECTORY, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS));
    const Descriptor into(openat(copy, "objects", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!objects.valid())
        return std::string(".git/objects: ") + std::strerror(errno);
    if (!into.valid())
        return std::string("its copy cannot be made: ") + std::strerror(errno);
    const std::string folder = hex.substr(0, 2);
    const std::string shown = ".git/objects/" + folder;
    if (fstatat(objects.get(), folder.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
    {
        if (S_ISLNK(st.st_mode))
            return shown + " is a link";
        if (!S_ISDIR(st.st_mode))
            return shown + " is not a folder";
        const Descriptor loose(open_within(objects.get(), folder, O_RDONLY | O_DIRECTORY,
                                           RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS));
        if (!loose.valid())
            return shown + ": " + std::strerror(errno);
        const std::string name = hex.substr(2);
        if (fstatat(loose.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
        {
            if (mkdirat(into.get(), folder.c_str(), 0700) != 0)
                return std::string("its copy cannot be made: ") + std::strerror(errno);
            const Descriptor to(openat(into.get(), folder.c_str(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!to.valid())
                return std::string("its copy cannot be made: ") + std::strerror(errno);
            return copy_file(loose.get(), to.get(), name, shown + "/" + name, budget);
        }
    }
    if (fstatat(objects.get(), "pack", &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
        return copy_folder(objects.get(), into.get(), "pack", ".git/objects/pack", budget);
    return "";
}

// A commit's time, as ISO 8601 with the committer's offset: "2027-01-15T23:59:00+01:00".
std::string iso_time(git_time_t seconds, int offset_minutes)
{
    // From the year 1 to 9999, with an offset of two digits of hours: what ISO 8601 writes.
    constexpr git_time_t kFirst = -62135596800;
    constexpr git_time_t kLast = 253402300799;
    const int offset = offset_minutes < 0 ? -offset_minutes : offset_minutes;
    if (seconds < kFirst || seconds > kLast || offset > 99 * 60 + 59)
        return "";
    const std::time_t local = static_cast<std::time_t>(seconds) + offset_minutes * 60;
    std::tm tm = {};
    if (gmtime_r(&local, &tm) == nullptr || tm.tm_year + 1900 < 1 || tm.tm_year + 1900 > 9999)
        return "";
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  offset_minutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return text;
}

struct RepositoryDeleter
{
    void operator()(git_repository* repository) const
    {
        git_repository_free(repository);
    }
};

struct CommitDeleter
{
    void operator()(git_commit* commit) const
    {
        git_commit_free(commit);
    }
};

using Repository = std::unique_ptr<git_repository, RepositoryDeleter>;

// The copy at `path` opened with libgit2, as the only repository there is: none looked for
// above it. Null where it holds none (an archiver's leftover, a stray HEAD) or cannot be
// opened, which `read` then says.
Repository open_copy(const fs::path& path, RepositoryRead& read)
{
    git_repository* opened = nullptr;
    const int opening = git_repository_open_ext(
        &opened, path.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH | GIT_REPOSITORY_OPEN_BARE, nullptr);
    if (opening != 0 && opening != GIT_ENOTFOUND)
        read = {RepositoryFault::unreadable, last_error()};
    return Repository(opening == 0 ? opened : nullptr);
}

// The commit checked out in the repository open at `git`, read from a copy of it at `copy`.
RepositoryRead read_copy(int git, const fs::path& copy, Provenance& provenance)
{
    if (mkdir(copy.c_str(), 0700) != 0)
        return {RepositoryFault::unreadable,
                "its copy cannot be made: " + std::string(std::strerror(errno))};
    const Descriptor into(open(copy.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!into.valid())
        return {RepositoryFault::unreadable,
                "its copy cannot be made: " + std::string(std::strerror(errno))};
    if (std::string said = copy_refs(git, into.get()); !said.empty())
        return {RepositoryFault::unreadable, said};
    RepositoryRead read;
    git_oid id = {};
    {
        const Repository refs = open_copy(copy, read);
        // A repository with no commit yet has nothing to record.
        if (!refs || git_repository_head_unborn(refs.get()) == 1)
            return read;
        if (git_reference_name_to_id(&id, refs.get(), "HEAD") != 0)
            return {RepositoryFault::unreadable, last_error()};
    }
    char hex[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(hex, sizeof hex, &id);
    if (std::string said = copy_objects(git, into.get(), hex); !said.empty())
        return {RepositoryFault::unreadable, said};
    const Repository repository = open_copy(copy, read);
    if (!repository)
        return read;
    git_commit* found = nullptr;
    if (git_commit_lookup(&found, repository.get(), &id) != 0)
        return {RepositoryFault::unreadable, last_error()};
    const std::unique_ptr<git_commit, CommitDeleter> commit(found);
    const std::string committed =
        iso_time(git_commit_time(commit.get()), git_commit_time_offset(commit.get()));
    if (committed.empty())
        return {RepositoryFault::unreadable, "its commit's time is out of range"};
    provenance.commit = hex;
    provenance.committed = committed;
    return {};
}

} // namespace

void read_site_name(const std::string& folder, Provenance& provenance)
{
    const std::string mark = "_assignsubmission_";
    const std::size_t at = folder.rfind(mark);
    if (at == std::string::npos)
        return;
    std::string kind = folder.substr(at + mark.size());
    if (kind.ends_with('_'))
        kind.pop_back();
    const std::string before = folder.substr(0, at);
    const std::size_t cut = before.rfind('_');
    if (!lower_word(kind) || cut == std::string::npos || !all_digits(before.substr(cut + 1)) ||
        before.substr(0, cut).find_first_not_of(' ') == std::string::npos)
        return;
    provenance.student = before.substr(0, cut);
    provenance.id = before.substr(cut + 1);
}

RepositoryRead read_repository(int folder_fd, const fs::path& copy, Provenance& provenance)
{
    struct stat st = {};
    if (fstatat(folder_fd, ".git", &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    if (!S_ISDIR(st.st_mode))
        return {RepositoryFault::not_a_folder};
    const Descriptor dir(
        openat(folder_fd, ".git", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid() || reaches_out(dir.get()))
        return {RepositoryFault::points_elsewhere};
    set_up_library();
    const RepositoryRead read = read_copy(dir.get(), copy, provenance);
    remove_tree(copy.string());
    return read;
}

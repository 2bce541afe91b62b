#include "provenance.hpp"

#include "descriptor.hpp"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <git2.h>
#include <memory>
#include <sys/stat.h>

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

RepositoryRead read_repository(int folder_fd, const fs::path& folder, Provenance& provenance)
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
    git_repository* opened = nullptr;
    const int opening = git_repository_open_ext(
        &opened, (folder / ".git").c_str(),
        GIT_REPOSITORY_OPEN_NO_SEARCH | GIT_REPOSITORY_OPEN_NO_DOTGIT, nullptr);
    // A .git that holds no repository (an archiver's leftover, a stray HEAD) is none.
    if (opening == GIT_ENOTFOUND)
        return {};
    if (opening != 0)
        return {RepositoryFault::unreadable, last_error()};
    const std::unique_ptr<git_repository, RepositoryDeleter> repository(opened);
    // A repository with no commit yet has nothing to record.
    if (git_repository_head_unborn(repository.get()) == 1)
        return {};
    git_oid id = {};
    git_commit* found = nullptr;
    if (git_reference_name_to_id(&id, repository.get(), "HEAD") != 0 ||
        git_commit_lookup(&found, repository.get(), &id) != 0)
        return {RepositoryFault::unreadable, last_error()};
    const std::unique_ptr<git_commit, CommitDeleter> commit(found);
    const std::string committed =
        iso_time(git_commit_time(commit.get()), git_commit_time_offset(commit.get()));
    if (committed.empty())
        return {RepositoryFault::unreadable, "its commit's time is out of range"};
    char hex[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(hex, sizeof hex, &id);
    provenance.commit = hex;
    provenance.committed = committed;
    return {};
}

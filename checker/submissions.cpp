#include "submissions.hpp"

#include "beneath.hpp"
#include "ignore.hpp"
#include "wording.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Why the submission's folder, opened at `s.folder` or not, cannot be read, if it cannot: a
// folder that may be listed but not looked into (no x) is as unreadable as one that may not be
// listed (no r).
void say_if_unreadable(Submission& s)
{
    if (s.folder.valid() && faccessat(s.folder.get(), ".", X_OK, AT_EACCESS) == 0)
        return;
    s.denied = errno == EACCES;
    s.unreadable = std::strerror(errno);
    s.folder = Descriptor();
}

// A class's entry `name` as a submission: its folder opened once, beneath the class and through
// no link, so that an entry swapped for a link (to a classmate's folder) after it was listed is
// never graded as the one listed.
Submission entry_submission(const fs::path& root, int class_fd, const std::string& name)
{
    Submission s{{}, root / name, Descriptor()};
    s.folder.take(openat(class_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!s.folder.valid() && (errno == ELOOP || errno == ENOTDIR))
    {
        s.link = link_target(class_fd, name);
        if (s.link.empty())
            s.link = "a place it no longer names";
    }
    else
        say_if_unreadable(s);
    return s;
}

// The folder given as one submission.
Submission whole_folder(const fs::path& root)
{
    Submission s{{}, root, Descriptor(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))};
    say_if_unreadable(s);
    return s;
}

// The folders of `folder` that are no program's but hold programs of their own, by name.
std::vector<std::string> like_submissions(const fs::path& folder, const Catalogue& catalogue)
{
    std::vector<std::string> like;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        const std::string name = it->path().filename().string();
        if (!is_hidden(name) && it->is_directory(error) && !it->is_symlink(error) &&
            program_of(it->path(), catalogue).empty() &&
            looks_like_submission(it->path(), catalogue))
            like.push_back(name);
    }
    std::sort(like.begin(), like.end());
    return like;
}

// The first three names, and "..." where there are more.
std::string first_names(const std::vector<std::string>& names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < 3; i++)
        text += (i == 0 ? "" : ", ") + names[i];
    return names.size() > 3 ? text + ", ..." : text;
}

// What a folder at the top of a submission is named like, as the warning says it: "the program
// gcd-lcm", "the subsystem number-theory"; empty where it is neither.
std::string named_like(const fs::path& folder, const Catalogue& catalogue)
{
    const std::string program = program_of(folder, catalogue);
    if (!program.empty())
        return "the program " + program;
    for (const std::string& subsystem : catalogue.subsystems)
        if (near_key(subsystem) == near_key(folder.filename().string()))
            return "the subsystem " + subsystem;
    return "";
}

// Why a folder taken for one submission by what lies at its top may be a class, if it may be:
// its folders hold programs of their own (a class with a stray file at its top), or a folder at
// its top that is named like a program or a subsystem holds folders that do (a class unpacked
// into a folder named after the assignment).
std::string class_within(const fs::path& root, const Catalogue& catalogue)
{
    const std::vector<std::string> like = like_submissions(root, catalogue);
    if (like.size() >= 2)
        return "graded as one submission, for a program lies at its top; yet " +
               std::to_string(like.size()) + " of its folders (" + first_names(like) +
               ") hold programs of their own: to grade it as a class, give --class";
    std::vector<std::string> folders;
    std::error_code error;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        if (!is_hidden(it->path().filename().string()) && it->is_directory(error) &&
            !it->is_symlink(error) && !named_like(it->path(), catalogue).empty())
            folders.push_back(it->path().filename().string());
    std::sort(folders.begin(), folders.end());
    for (const std::string& name : folders)
    {
        const std::vector<std::string> below = like_submissions(root / name, catalogue);
        if (below.size() >= 2)
            return "graded as one submission, for its folder " + name + " is named like " +
                   named_like(root / name, catalogue) + "; yet " + std::to_string(below.size()) +
                   " of the folders in it (" + first_names(below) +
                   ") hold programs of their own: to grade those as the class, give " +
                   (root / name).string();
    }
    return "";
}

} // namespace

std::vector<Submission> submissions_of(const fs::path& root, FolderShape shape,
                                       const std::string& within, const Catalogue& catalogue,
                                       const IntakeOptions& intake, CheckResult& result)
{
    const bool one = shape == FolderShape::one_submission ||
                     (shape == FolderShape::as_found &&
                      (!within.empty() || looks_like_submission(root, catalogue)));
    std::vector<Submission> submissions;
    std::error_code error;
    if (one)
    {
        submissions.push_back(whole_folder(root));
        if (shape != FolderShape::as_found || !within.empty())
            return submissions;
        // Taken for a submission by what lies at its top; yet it may be a class.
        if (const std::string warning = class_within(root, catalogue); !warning.empty())
            result.warnings.push_back(warning);
        return submissions;
    }
    result.is_class = true;
    const Descriptor class_fd(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<std::string> names;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
    {
        struct stat st = {};
        const bool folder =
            fstatat(class_fd.get(), name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
        if (const std::string by = ignored_by(intake.ignore, name, folder); !by.empty())
            result.skipped.push_back(not_graded(name, Unlisted::ignored, {.pattern = by}));
        else if (is_hidden(name))
            result.skipped.push_back(not_graded(name, Unlisted::hidden));
        // A submission that is itself a link (to our build, to another student's folder) is
        // not graded.
        else if (folder)
            submissions.push_back(entry_submission(root, class_fd.get(), name));
        else
            result.skipped.push_back(not_graded(name, Unlisted::not_a_folder));
    }
    // A class of one folder that holds no program where its own folders do is, most often, a
    // class unpacked into a folder of its own: the class is one level down, even where the
    // folder was given as a class.
    if (submissions.size() == 1 && !looks_like_submission(submissions.front().given, catalogue))
    {
        const std::vector<std::string> like =
            like_submissions(submissions.front().given, catalogue);
        if (!like.empty())
            result.warnings.push_back(
                "a class of one submission, " + submissions.front().given.filename().string() +
                ", which holds no program, where its folders (" + first_names(like) +
                ") do: to grade them as the class, give " + submissions.front().given.string());
    }
    // A folder with no program and no folder in it is one submission that holds nothing, or
    // nothing of ours.
    if (submissions.empty() && shape == FolderShape::as_found)
    {
        result.is_class = false;
        result.skipped.clear();
        submissions.push_back(whole_folder(root));
    }
    return submissions;
}

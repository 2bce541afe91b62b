#include "submissions.hpp"

#include "beneath.hpp"
#include "ignore.hpp"
#include "provenance.hpp"
#include "wording.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <map>
#include <memory>
#include <stdexcept>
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

std::string in_class(const Submission& s, const std::string& name);

// Folders below the top of a folder joined that are copied, as an archive's are unpacked.
constexpr int kDeepestCopied = 32;

// What is laid out of one student's folders of a site's kinds of hand-in, with what is set aside.
struct Laying
{
    UnpackBudget& budget;
    const Catalogue& catalogue;
    Submission& s;
};

// Lays the entry `name` of the folder open at `from` out in the folder open at `to`, as it is:
// a folder and all in it (into one of that name laid out already, where there is one), a plain
// file with its run permission, a link as it is written (which locating then follows or not, as
// it would in the class), each file's name in the class kept. A file of another kind (a pipe, a
// device) is set aside as not a plain file, and one whose name is laid out already as a second
// file of that name (as a second source, where it is named as a program). Empty, or why it
// cannot be laid out.
std::string lay_out_as_is(int from, int to, const std::string& name, const std::string& laid,
                          const std::string& shown, int depth, Laying& laying)
{
    struct stat st = {};
    struct stat there = {};
    if (fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return shown + ": " + std::strerror(errno);
    if (laying.budget.entries == 0)
        return "more entries than a check takes in";
    laying.budget.entries--;
    const bool taken = fstatat(to, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
    if (!S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode) && !S_ISREG(st.st_mode))
    {
        laying.s.set_aside.push_back(not_graded(shown, Unlisted::special));
        return "";
    }
    if (taken && !(S_ISDIR(st.st_mode) && S_ISDIR(there.st_mode)))
    {
        const std::string first = in_class(laying.s, laid);
        const std::string program = depth == 0 ? program_of(name, laying.catalogue) : "";
        laying.s.set_aside.push_back(
            program.empty() ? not_graded(shown, Unlisted::same_name, {.graded = first})
                            : not_graded(shown, Unlisted::second_source,
                                         FileFacts{.programs = {program}, .graded = first}));
        return "";
    }
    if (S_ISLNK(st.st_mode))
    {
        const std::string target = link_target(from, name);
        if (target.empty() || symlinkat(target.c_str(), to, name.c_str()) != 0)
            return shown + ": " + std::strerror(errno);
        laying.s.named_in_class.emplace_back(laid, shown);
        return "";
    }
    if (S_ISREG(st.st_mode))
    {
        const Descriptor in(open_beneath(from, name));
        if (!in.valid() || fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
            return shown + ": " + std::strerror(errno);
        const Descriptor out(openat(to, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                    (st.st_mode & 0111) != 0 ? 0700 : 0600));
        if (!out.valid())
            return shown + ": " + std::strerror(errno);
        if (const int error = copy_within_budget(in.get(), out.get(), laying.budget.bytes);
            error != 0)
            return error == EFBIG ? "more bytes than a check takes in"
                                  : shown + ": " + std::strerror(error);
        laying.s.named_in_class.emplace_back(laid, shown);
        return "";
    }
    if (depth > kDeepestCopied)
    {
        laying.s.set_aside.push_back(not_graded(shown, Unlisted::too_deep));
        return "";
    }
    const Listing entries = list_beneath(from, name);
    if (!entries)
        return shown + ": " + std::strerror(errno);
    if (!taken && mkdirat(to, name.c_str(), 0700) != 0)
        return shown + ": " + std::strerror(errno);
    const Descriptor out(openat(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!out.valid())
        return shown + ": " + std::strerror(errno);
    laying.s.named_in_class.emplace_back(laid, shown);
    std::vector<std::string> children;
    while (const dirent* entry = readdir(entries.get()))
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            children.emplace_back(entry->d_name);
    std::sort(children.begin(), children.end());
    for (const std::string& child : children)
        if (std::string said =
                lay_out_as_is(dirfd(entries.get()), out.get(), child, laid + "/" + child,
                              shown + "/" + child, depth + 1, laying);
            !said.empty())
            return said;
    return "";
}

// One student's folders of a course site's kinds of hand-in ("Jane Doe_123456_assignsubmission_
// file_" and "..._onlinetext_"), `names`, in order, as one submission: what each holds laid out
// together in a folder of the scratch folder's joined/, by the same rules as one folder's files,
// each named as the class has it. The submission is named by the first.
Submission joined_submission(const fs::path& root, int class_fd,
                             const std::vector<std::string>& names, const fs::path& into,
                             const Catalogue& catalogue, UnpackBudget& budget)
{
    Submission s{{}, root / names.front(), Descriptor()};
    s.joined = names;
    if (mkdir(into.c_str(), 0700) != 0)
    {
        s.unreadable = std::strerror(errno);
        return s;
    }
    const Descriptor to(open(into.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    Laying laying{budget, catalogue, s};
    for (const std::string& name : names)
    {
        const Descriptor from(open_within(class_fd, name, O_RDONLY | O_DIRECTORY,
                                          RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS));
        std::vector<std::string> children;
        if (from.valid())
            if (DIR* listed = fdopendir(dup(from.get())))
            {
                while (const dirent* entry = readdir(listed))
                    if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                        children.emplace_back(entry->d_name);
                closedir(listed);
            }
        std::sort(children.begin(), children.end());
        std::string said = !to.valid() || !from.valid() ? std::strerror(errno) : "";
        for (std::size_t i = 0; i < children.size() && said.empty(); i++)
            said = lay_out_as_is(from.get(), to.get(), children[i], children[i],
                                 name + "/" + children[i], 0, laying);
        if (!said.empty())
        {
            s.unreadable = said;
            return s;
        }
    }
    s.folder.take(open(into.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    say_if_unreadable(s);
    return s;
}

// The folders of a class that are one student's of a course site's kinds of hand-in, by the
// first of each such student's folders (in order): the student's folders. A student with one
// folder is not there, nor a folder that is hidden or ignored, which stays skipped.
std::map<std::string, std::vector<std::string>>
students_of_kinds(int class_fd, const std::vector<std::string>& names,
                  const std::vector<std::string>& ignore)
{
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> by_student;
    for (const std::string& name : names)
    {
        Provenance site;
        read_site_name(name, site);
        struct stat st = {};
        if (!site.student.empty() && !is_hidden(name) && ignored_by(ignore, name, true).empty() &&
            fstatat(class_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            by_student[{site.student, site.id}].push_back(name);
    }
    std::map<std::string, std::vector<std::string>> joined;
    for (auto& [student, folders] : by_student)
        if (folders.size() > 1)
            joined[folders.front()] = std::move(folders);
    return joined;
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

// The name in the submission's folder of a file that its list of files not graded names as
// `path`: of one laid out from a class's files, the name it was laid out as (empty for a file
// not laid out, which lies in the class alone); else the path itself.
std::string in_folder(const Submission& s, const std::string& path)
{
    if (s.named_in_class.empty() && s.set_aside.empty())
        return path;
    for (const auto& [laid, from] : s.named_in_class)
        if (from == path)
            return laid;
    return "";
}

// The archives at the top of a submission, by their places in its list of files not graded:
// plain files named as archives, opened through no link.
std::vector<std::size_t> archives_of(const Submission& s)
{
    std::vector<std::size_t> archives;
    for (std::size_t i = 0; i < s.inventory.not_graded.size(); i++)
    {
        const std::string path = in_folder(s, s.inventory.not_graded[i].path);
        struct stat st = {};
        const Descriptor file(!path.empty() && path.find('/') == std::string::npos &&
                                      is_archive_name(path)
                                  ? open_beneath(s.folder.get(), path)
                                  : -1);
        if (file.valid() && fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode))
            archives.push_back(i);
    }
    return archives;
}

// The submission graded from its one archive, unpacked into `into`; where it cannot be, the
// archive is listed with why. Of one laid out from a class's files, the archive is named as the
// class has it, and the student's files set aside are listed still.
void take_in_archive(Submission& s, std::size_t at, const Catalogue& catalogue,
                     const std::string& into, UnpackBudget& budget)
{
    const std::string path = s.inventory.not_graded[at].path;
    const Descriptor file(open_beneath(s.folder.get(), in_folder(s, path)));
    const Unpacked unpacked = unpack(file.get(), into, budget, kSubmissionEntries);
    if (unpacked.fault != ArchiveFault::none)
    {
        FileFacts facts;
        facts.error = archive_fault_words(unpacked.fault, unpacked.entry, unpacked.said,
                                          unpacked.bound, unpacked.checks);
        s.inventory.not_graded[at] = not_graded(path, Unlisted::not_unpacked, facts);
        if (unpacked.checks)
        {
            s.stopped = path;
            s.stopped_why = facts.error;
        }
        return;
    }
    s.folder.take(open(unpacked.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!s.folder.valid())
    {
        s.unreadable = std::strerror(errno);
        s.inventory = Inventory{};
        s.inventory.programs.resize(catalogue.graded.size());
        return;
    }
    s.provenance.from = path;
    s.inventory = take_inventory(s.folder.get(), catalogue);
    s.inventory.not_graded.insert(s.inventory.not_graded.end(), s.set_aside.begin(),
                                  s.set_aside.end());
    s.inventory.empty = s.inventory.empty && s.set_aside.empty();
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

// The names of the folder's entries, in order.
std::vector<std::string> entries_of(const fs::path& root)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Whether the folder is taken for a class of files named by student: where the teacher says
// so, or where it looks so. Where it is not, --late is warned of, as it changes nothing.
bool taken_flat(const fs::path& root, FolderShape shape, const std::string& within,
                const Catalogue& catalogue, const IntakeOptions& intake, CheckResult& result)
{
    bool flat = shape != FolderShape::one_submission && within.empty() && intake.flat_forced;
    if (shape != FolderShape::one_submission && within.empty() && !flat)
    {
        const Descriptor folder(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        flat = folder.valid() && looks_flat(folder.get(), root, intake.flat_pattern, catalogue);
    }
    if (!flat && intake.late_given)
        result.warnings.push_back("--late changes nothing: " + root.string() +
                                  " is not taken for a class of files named by student (--flat)");
    return flat;
}

// A class of files named by student, each student's laid out as a submission's folder in the
// scratch folder's flat/.
std::vector<Submission> flat_submissions(const fs::path& root, const IntakeOptions& intake,
                                         CheckResult& result)
{
    result.is_class = true;
    const Descriptor class_fd(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!class_fd.valid())
        throw std::runtime_error("cannot read " + root.string() + ": " + std::strerror(errno));
    const fs::path laid = fs::path(intake.scratch) / "flat";
    if (intake.scratch.empty() || (mkdir(laid.c_str(), 0700) != 0 && errno != EEXIST))
        throw std::runtime_error("cannot make " + laid.string() + ": " + std::strerror(errno));
    const Descriptor into(open(laid.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    FlatClass flat =
        read_flat_class(class_fd.get(), entries_of(root), intake.flat_pattern, intake.late);
    result.skipped.insert(result.skipped.end(), flat.skipped.begin(), flat.skipped.end());
    std::vector<Submission> submissions;
    for (FlatSubmission& f : flat.submissions)
    {
        const int folder = lay_out(f, class_fd.get(), into.get());
        const int error = errno;
        Submission s{{}, laid / f.name, Descriptor(folder)};
        if (!s.folder.valid())
            s.unreadable = std::strerror(error);
        s.provenance = f.provenance;
        s.named_in_class = std::move(f.files);
        s.set_aside = std::move(f.set_aside);
        submissions.push_back(std::move(s));
    }
    return submissions;
}

// A file of the submission's folder by its name in the class, where it was laid out from one.
std::string in_class(const Submission& s, const std::string& name)
{
    for (const auto& [laid, from] : s.named_in_class)
        if (laid == name)
            return from;
    return name;
}

} // namespace

void take_inventory_of(Submission& s, const Catalogue& catalogue, const std::string& within,
                       const std::vector<std::string>& ignore)
{
    s.inventory = take_inventory(s.folder.get(), catalogue, within, ignore);
    if (s.named_in_class.empty() && s.set_aside.empty())
        return;
    for (Located& l : s.inventory.programs)
        l.shown = in_class(s, l.shown);
    for (NotGraded& n : s.inventory.not_graded)
    {
        n.path = in_class(s, n.path);
        n.other = in_class(s, n.other);
        // The file graded in its place is named in the words too.
        if (n.code == Unlisted::second_source || n.code == Unlisted::second_form)
            n = not_graded(n.path, n.code, FileFacts{.programs = {n.program}, .graded = n.other});
    }
    s.inventory.not_graded.insert(s.inventory.not_graded.end(), s.set_aside.begin(),
                                  s.set_aside.end());
    s.inventory.empty = s.inventory.empty && s.set_aside.empty();
}

std::vector<Submission> submissions_of(const fs::path& root, FolderShape shape,
                                       const std::string& within, const Catalogue& catalogue,
                                       const IntakeOptions& intake, CheckResult& result)
{
    if (taken_flat(root, shape, within, catalogue, intake, result))
        return flat_submissions(root, intake, result);
    const bool one = shape == FolderShape::one_submission ||
                     (shape == FolderShape::as_found &&
                      (!within.empty() || looks_like_submission(root, catalogue)));
    std::vector<Submission> submissions;
    if (one)
    {
        submissions.push_back(whole_folder(root));
        if (!intake.archive.empty())
            submissions.back().provenance.from = fs::path(intake.archive).filename().string();
        if (shape != FolderShape::as_found || !within.empty())
            return submissions;
        // Taken for a submission by what lies at its top; yet it may be a class.
        if (const std::string warning = class_within(root, catalogue); !warning.empty())
            result.warnings.push_back(warning);
        return submissions;
    }
    result.is_class = true;
    const Descriptor class_fd(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::vector<std::string> names = entries_of(root);
    const std::map<std::string, std::vector<std::string>> joined =
        students_of_kinds(class_fd.get(), names, intake.ignore);
    UnpackBudget budget = intake.unpack;
    for (const std::string& name : names)
    {
        if (const auto at = joined.find(name); at != joined.end())
        {
            const fs::path into = fs::path(intake.scratch) / "joined";
            if (intake.scratch.empty() || (mkdir(into.c_str(), 0700) != 0 && errno != EEXIST))
                throw std::runtime_error("cannot make " + into.string() + ": " +
                                         std::strerror(errno));
            submissions.push_back(joined_submission(root, class_fd.get(), at->second,
                                                    into / std::to_string(submissions.size()),
                                                    catalogue, budget));
            continue;
        }
        // The student's other folders are taken in with the first.
        if (std::any_of(joined.begin(), joined.end(),
                        [&](const auto& j) {
                            return std::find(j.second.begin() + 1, j.second.end(), name) !=
                                   j.second.end();
                        }))
            continue;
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
                ") do: to grade them as the class, give " +
                (intake.archive.empty()
                     ? submissions.front().given.string()
                     : "the folder " +
                           submissions.front().given.lexically_relative(intake.unpacked).string() +
                           " of " + intake.archive + ", unpacked"));
    }
    // A folder with no program and no folder in it is one submission that holds nothing, or
    // nothing of ours.
    if (submissions.empty() && shape == FolderShape::as_found)
    {
        result.is_class = false;
        result.skipped.clear();
        submissions.push_back(whole_folder(root));
        if (!intake.archive.empty())
            submissions.back().provenance.from = fs::path(intake.archive).filename().string();
    }
    return submissions;
}

void take_in_archives(std::vector<Submission>& submissions, const Catalogue& catalogue,
                      const IntakeOptions& intake)
{
    UnpackBudget budget = intake.unpack;
    const std::string folder = intake.scratch + "/unpacked";
    for (std::size_t n = 0; n < submissions.size(); n++)
    {
        Submission& s = submissions[n];
        if (!s.link.empty() || !s.unreadable.empty())
            continue;
        const std::vector<std::size_t> archives = archives_of(s);
        const bool holds_programs =
            std::any_of(s.inventory.programs.begin(), s.inventory.programs.end(),
                        [](const Located& p) { return p.kind != Located::missing; });
        if (archives.size() == 1 && !holds_programs)
        {
            mkdir(folder.c_str(), 0700);
            take_in_archive(s, archives.front(), catalogue, folder + "/" + std::to_string(n),
                            budget);
            continue;
        }
        FileFacts facts;
        facts.bound = archives.size();
        for (const std::size_t at : archives)
            s.inventory.not_graded[at] = not_graded(
                s.inventory.not_graded[at].path,
                holds_programs ? Unlisted::archive_beside : Unlisted::one_of_archives, facts);
    }
}

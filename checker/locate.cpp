#include "locate.hpp"

#include "beneath.hpp"

#include "descriptor.hpp"
#include "ignore.hpp"
#include "paths.hpp"
#include "sandbox.hpp"
#include "wording.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <map>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// The forms a program is looked for in, one path step to an entry: P is the program's name, S
// its subsystem's, near names included, and X the extension of a C++ source. The order is the
// order of preference among forms of one kind.
struct Form
{
    std::vector<std::string> steps;
    bool source;
};

const Form kForms[] = {
    {{"P.X"}, true},
    {{"P", "main.X"}, true},
    {{"P", "P.X"}, true},
    {{"P", "P", "P.X"}, true},
    {{"S", "P", "main.X"}, true},
    {{"S", "P.X"}, true},
    {{"src", "P.X"}, true},
    {{"P"}, false},
    {{"P.exe"}, false},
};

// How far down a submission is looked into, how many entries at most, and how many in any one
// folder.
constexpr std::size_t kDepth = 6;
constexpr std::size_t kEntries = 2000;
constexpr std::size_t kFolderEntries = 500;

std::string lower(std::string text)
{
    for (char& ch : text)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// A file name split into its stem and the extension that matters here: a C++ source's (.cpp,
// .cc, .cxx and .c++ in any letter case, and .C) or .exe; `extension` is empty for any other.
struct Name
{
    std::string stem;
    std::string extension; // as written
    bool source = false;
};

Name split(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {name, "", false};
    const std::string extension = name.substr(dot);
    const std::string folded = lower(extension);
    const bool source = extension == ".C" || folded == ".cpp" || folded == ".cc" ||
                        folded == ".cxx" || folded == ".c++";
    if (!source && folded != ".exe")
        return {name, "", false};
    return {name.substr(0, dot), extension, source};
}

// A main source, which its folder names: main.cpp, Main.CPP, main.cc.
bool is_main(const Name& file)
{
    return file.source && lower(file.stem) == "main";
}

// One entry of a submission: a file, a link, or anything else that is not a folder.
struct Entry
{
    std::vector<std::string> parts; // the path's steps from the submission's folder
    std::string shown;
    Located::Kind kind = Located::missing; // source (a plain file), outside, broken or special
    fs::path path;                         // from the submission's folder, every link resolved
    mode_t mode = 0;                       // of the file itself
    std::string target;                    // where a link out of the submission leads
    std::string error;                     // what the system said of a broken link
    bool moved = false;                    // a broken link that moved while it was looked at
};

// A submission's folders, looked into through the descriptor of its own folder alone: every
// folder is opened beneath it through no link, and a link is followed by the kernel, never out
// of it, so that nothing that is swapped for a link while it is looked at leads elsewhere.
class Walk
{
  public:
    Walk(int root, Inventory& inventory, const std::vector<std::string>& ignore)
        : root_(root), inventory_(inventory), ignore_(ignore)
    {
    }

    // Looks at `relative` (a file or a folder, from the root), and below it: a folder's own
    // entries before those of the folders in it, so that no file at the top is lost to a large
    // folder beside it.
    void look(const std::vector<std::string>& relative)
    {
        fs::path path;
        std::string shown;
        for (const std::string& part : relative)
        {
            path /= part;
            shown += (shown.empty() ? "" : "/") + part;
        }
        struct stat st = {};
        if (relative.empty())
            folders_.push_back({path, relative, shown});
        else
        {
            const Descriptor parent(
                open_within(root_, path.parent_path(), O_PATH | O_DIRECTORY, RESOLVE_NO_SYMLINKS));
            if (parent.valid() &&
                fstatat(parent.get(), relative.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                add(path, relative, shown, st.st_mode);
        }
        while (!folders_.empty())
        {
            const Folder folder = folders_.front();
            folders_.pop_front();
            into(folder);
        }
    }

    std::vector<Entry> entries;

  private:
    struct Folder
    {
        fs::path path; // from the root, every link resolved
        std::vector<std::string> parts;
        std::string shown;
    };

    // The names in the folder open at `fd`, read no further than one past the bound, or the
    // error that stopped the reading.
    static std::vector<std::string> names_in(int fd, int& error)
    {
        const int listing_fd = fd >= 0 ? dup(fd) : -1;
        DIR* listing = listing_fd >= 0 ? fdopendir(listing_fd) : nullptr;
        error = listing == nullptr ? errno : 0;
        if (listing == nullptr && listing_fd >= 0)
            close(listing_fd);
        std::vector<std::string> names;
        while (listing != nullptr && names.size() <= kFolderEntries)
        {
            errno = 0;
            const dirent* entry = readdir(listing);
            if (entry == nullptr)
            {
                error = errno;
                break;
            }
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        if (listing != nullptr)
            closedir(listing);
        return names;
    }

    // Why the folder's entries are not looked at, if they are not: it cannot be read, holds too
    // many, or looking into it would pass the submission's bound.
    bool refused(const std::string& shown, std::size_t count, int error)
    {
        if (error == EACCES)
            inventory_.not_graded.push_back(not_graded(shown, Unlisted::denied_folder));
        else if (error != 0)
            inventory_.not_graded.push_back(
                not_graded(shown, Unlisted::unreadable_folder, {.error = std::strerror(error)}));
        else if (count > kFolderEntries)
            inventory_.not_graded.push_back(
                not_graded(shown, Unlisted::crowded_folder, {.bound = kFolderEntries}));
        else if (seen_ + count > kEntries)
        {
            inventory_.not_graded.push_back(
                not_graded(shown, Unlisted::too_many_entries, {.bound = kEntries}));
            inventory_.cut_short = true;
        }
        else
            return false;
        return true;
    }

    void into(const Folder& folder)
    {
        const std::string shown = folder.shown.empty() ? "." : folder.shown + "/";
        if (folder.parts.size() >= kDepth)
        {
            inventory_.not_graded.push_back(not_graded(shown, Unlisted::too_deep));
            return;
        }
        const Descriptor fd(
            open_within(root_, folder.path, O_RDONLY | O_DIRECTORY, RESOLVE_NO_SYMLINKS));
        int error = fd.valid() ? 0 : errno;
        // A folder of very many entries (a build's, a library's) is read no further than that.
        std::vector<std::string> children;
        if (fd.valid())
            children = names_in(fd.get(), error);
        std::sort(children.begin(), children.end());
        // Each entry as it is, through no link; a folder that may be listed but not looked into
        // (no x) is one that cannot be read.
        std::vector<struct stat> stats(children.size());
        for (std::size_t i = 0; i < children.size() && error == 0; i++)
            if (fstatat(fd.get(), children[i].c_str(), &stats[i], AT_SYMLINK_NOFOLLOW) != 0)
                error = errno == EACCES ? EACCES : 0;
        if (refused(shown, children.size(), error))
            return;
        seen_ += children.size();
        for (std::size_t i = 0; i < children.size(); i++)
        {
            const std::string& name = children[i];
            std::vector<std::string> below = folder.parts;
            below.push_back(name);
            const std::string path = (folder.shown.empty() ? "" : folder.shown + "/") + name;
            const bool is_folder = S_ISDIR(stats[i].st_mode);
            if (const std::string by = ignored_by(ignore_, path, is_folder); !by.empty())
                inventory_.not_graded.push_back(
                    not_graded(path, Unlisted::ignored, {.pattern = by}));
            else if (is_hidden(name))
                inventory_.not_graded.push_back(not_graded(path, Unlisted::hidden));
            else if (stats[i].st_mode != 0)
                add(folder.path / name, below, path, stats[i].st_mode);
        }
    }

    void add(const fs::path& path, const std::vector<std::string>& parts, const std::string& shown,
             mode_t mode)
    {
        Entry entry{parts, shown, Located::source, path, mode, "", "", false};
        if (S_ISDIR(mode))
        {
            folders_.push_back({path, parts, shown});
            return;
        }
        if (S_ISLNK(mode))
        {
            // Followed by the kernel, beneath the root: a link out of it is refused as such.
            const Descriptor target(open_within(root_, path, O_PATH, RESOLVE_BENEATH));
            struct stat st = {};
            const std::string root = path_of(root_);
            const std::string resolved = target.valid() ? path_of(target.get()) : "";
            if (!target.valid() && errno == EXDEV)
            {
                entry.kind = Located::outside;
                entry.target = link_text(path);
            }
            else if (!target.valid())
            {
                entry.kind = Located::broken;
                entry.error = std::strerror(errno);
            }
            else if (fstat(target.get(), &st) != 0 || root.empty() || !lies_within(resolved, root))
            {
                entry.kind = Located::broken;
                entry.moved = true;
            }
            else
            {
                entry.path = fs::path(resolved).lexically_relative(root);
                if (entry.path == ".")
                    entry.path.clear();
                entry.mode = st.st_mode;
                // A link to a folder within the submission is looked into under its own name;
                // the bound on depth ends a loop.
                if (S_ISDIR(st.st_mode))
                {
                    folders_.push_back({entry.path, parts, shown});
                    return;
                }
            }
        }
        if (entry.kind == Located::source && !S_ISREG(entry.mode))
            entry.kind = Located::special;
        entries.push_back(entry);
    }

    // Where the link at `path` leads, as it is written.
    std::string link_text(const fs::path& path) const
    {
        const Descriptor parent(
            open_within(root_, path.parent_path(), O_PATH | O_DIRECTORY, RESOLVE_NO_SYMLINKS));
        return parent.valid() ? link_target(parent.get(), path.filename().string()) : "";
    }

    int root_;
    Inventory& inventory_;
    const std::vector<std::string>& ignore_;
    std::deque<Folder> folders_;
    std::size_t seen_ = 0;
};

// A form that an entry takes: of which program, which form, and whether the file's own name is
// the program's exact spelling.
struct Fit
{
    std::size_t program;
    std::size_t form;
    bool exact;
};

std::vector<Fit> fits(const Entry& entry, const Catalogue& catalogue)
{
    std::vector<Fit> all;
    const Name file = split(entry.parts.back());
    const std::string& name = entry.parts.back();
    for (std::size_t p = 0; p < catalogue.programs.size(); p++)
    {
        const ProgramInfo& program = catalogue.programs[p];
        const std::string key = near_key(program.name);
        // The first form that the entry takes, if any.
        for (std::size_t f = 0; f < std::size(kForms); f++)
        {
            const std::vector<std::string>& steps = kForms[f].steps;
            if (steps.size() != entry.parts.size())
                continue;
            bool fit = true;
            for (std::size_t i = 0; i < steps.size() && fit; i++)
            {
                const std::string& step = steps[i];
                const std::string& part = entry.parts[i];
                if (step == "P") // a folder, or an executable, which has no extension of ours
                    fit = near_key(part) == key && (i + 1 < steps.size() || file.extension.empty());
                else if (step == "P.X")
                    fit = file.source && near_key(file.stem) == key;
                else if (step == "P.exe")
                    fit = lower(file.extension) == ".exe" && near_key(file.stem) == key;
                else if (step == "main.X")
                    fit = is_main(file);
                else if (step == "S")
                    fit = near_key(part) == near_key(program.subsystem);
                else
                    fit = lower(part) == step;
            }
            if (!fit)
                continue;
            const bool exact =
                steps.back() == "main.X"
                    ? name == "main.cpp" && entry.parts[entry.parts.size() - 2] == program.name
                : steps.back() == "P.X" ? name == program.name + ".cpp"
                                        : name == program.name;
            all.push_back({p, f, exact});
            break;
        }
    }
    return all;
}

// An entry of a program as it would be graded; `folder` is the submission's, open.
Located as_located(const Entry& entry, const Fit& fit, int folder)
{
    Located located{Located::source, entry.path,  entry.shown, !fit.exact,
                    entry.target,    entry.error, entry.moved, {}};
    if (entry.kind != Located::source)
        located.kind = entry.kind;
    else if (!kForms[fit.form].source)
    {
        located.foreign = foreign_executable(folder, entry.path);
        located.kind = located.foreign.kind != Foreign::none ||
                               (entry.mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0
                           ? Located::not_executable
                           : Located::executable;
    }
    return located;
}

// The order of preference: what can be graded before what cannot, a source before an
// executable, the exact name before a near one, then the forms' own order.
int rank(const Located& l)
{
    switch (l.kind)
    {
    case Located::source:
        return 0;
    case Located::executable:
        return 1;
    case Located::not_executable:
        return 2;
    case Located::outside:
    case Located::broken:
    case Located::special:
    case Located::missing:
        return 3;
    }
    return 3;
}

// A plain file whose name, up to its first dot, is a program's, though its extension is none of
// a form's: a C source (gcd-lcm.c, gcd-lcm/main.c) or another (divisors.cpp.txt, sum-two.txt).
// Its program is put in `facts`; a file named like none is of no program.
Unlisted misnamed(const Entry& entry, const std::map<std::string, std::size_t>& by_key,
                  const Catalogue& catalogue, FileFacts& facts)
{
    const std::string& name = entry.parts.back();
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos)
        return Unlisted::no_program;
    const std::string bare = name.substr(0, dot);
    const std::string named = lower(bare) == "main" && entry.parts.size() > 1
                                  ? entry.parts[entry.parts.size() - 2]
                                  : bare;
    const auto at = by_key.find(near_key(named));
    if (at == by_key.end())
        return Unlisted::no_program;
    facts.programs = {catalogue.programs[at->second].name};
    // .C is a C++ source; .c, in small letters, a C one.
    return name.substr(dot) == ".c" ? Unlisted::c_source : Unlisted::other_extension;
}

// An entry of no form, not graded: said why as nearly as can be. `by_key` holds the index of
// each program of the catalogue under its near name.
NotGraded of_no_form(const Entry& entry, const std::map<std::string, std::size_t>& by_key,
                     const Catalogue& catalogue)
{
    Unlisted why = Unlisted::no_program;
    FileFacts facts;
    const Name file = split(entry.parts.back());
    // A main.cpp is named by its folder.
    const std::string named =
        is_main(file) && entry.parts.size() > 1 ? entry.parts[entry.parts.size() - 2] : file.stem;
    if (entry.kind == Located::outside)
        why = Unlisted::outside_link;
    else if (entry.kind == Located::broken)
    {
        why = Unlisted::broken_link;
        facts.error = entry.error;
        facts.moved = entry.moved;
    }
    else if (entry.kind == Located::special)
        why = Unlisted::special;
    else if (const auto at = by_key.find(near_key(named)); at != by_key.end())
    {
        why = Unlisted::named_like;
        facts.programs = {catalogue.programs[at->second].name};
    }
    else
        why = misnamed(entry, by_key, catalogue, facts);
    return not_graded(entry.shown, why, facts);
}

// A folder that cannot be read, named like a program (near names included), is that program's:
// its line may point to it.
void own_denied_folders(std::vector<NotGraded>& not_graded,
                        const std::map<std::string, std::size_t>& by_key,
                        const Catalogue& catalogue)
{
    for (NotGraded& n : not_graded)
        if (n.code == Unlisted::denied_folder)
            if (const auto at = by_key.find(near_key(fs::path(n.path).parent_path().filename()));
                at != by_key.end())
                n.program = catalogue.programs[at->second].name;
}

// A second form of a program, not graded beside the one that was.
NotGraded second_form(const Located& other, const Located& graded, const std::string& program)
{
    FileFacts facts{.programs = {program}, .graded = graded.shown};
    Unlisted code = Unlisted::second_form;
    if (other.kind == Located::outside)
        code = Unlisted::outside_link;
    else if (other.kind == Located::broken)
    {
        code = Unlisted::broken_link;
        facts.error = other.error;
        facts.moved = other.moved;
    }
    else if (other.kind == Located::special)
        code = Unlisted::special;
    else if (graded.kind == Located::source &&
             (other.kind == Located::executable || other.kind == Located::not_executable))
    {
        code = Unlisted::shadowed;
        facts.foreign = other.foreign;
    }
    else if (other.kind == Located::source)
        code = Unlisted::second_source;
    return not_graded(other.shown, code, facts);
}

} // namespace

std::string near_key(const std::string& name)
{
    std::string key;
    for (const char ch : name)
        if (ch != '-' && ch != '_' && ch != ' ')
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return key;
}

bool is_hidden(const std::string& name)
{
    return name.starts_with(".") || name == "__MACOSX";
}

Foreign foreign_executable(int folder, const fs::path& relative)
{
    const int fd = open_beneath(folder, relative);
    if (fd < 0)
        return {};
    unsigned char head[64] = {};
    struct stat st = {};
    const ssize_t n = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? read(fd, head, sizeof head) : 0;
    close(fd);
    const auto has = [&](std::initializer_list<unsigned char> bytes) {
        return n >= static_cast<ssize_t>(bytes.size()) &&
               std::equal(bytes.begin(), bytes.end(), head);
    };
    if (n == 0)
        return {.kind = Foreign::empty};
    if (has({'M', 'Z'}))
        return {.kind = Foreign::windows};
    if (has({0xfe, 0xed, 0xfa, 0xce}) || has({0xfe, 0xed, 0xfa, 0xcf}) ||
        has({0xce, 0xfa, 0xed, 0xfe}) || has({0xcf, 0xfa, 0xed, 0xfe}) ||
        has({0xca, 0xfe, 0xba, 0xbe}))
        return {.kind = Foreign::macos};
    if (has({'#', '!'}))
        return {};
    if (!has({0x7f, 'E', 'L', 'F'}) || n < 20)
        return {.kind = Foreign::unknown};
    // An ELF program runs here when it is for this machine, in its width.
    static const auto own = []
    {
        unsigned char self[20] = {};
        const int me = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
        if (me >= 0)
        {
            if (read(me, self, sizeof self) != sizeof self)
                self[0] = 0;
            close(me);
        }
        return std::vector<unsigned char>(self, self + 20);
    }();
    const auto machine = [](const unsigned char* h)
    { return h[5] == ELFDATA2MSB ? (h[18] << 8) | h[19] : h[18] | (h[19] << 8); };
    if (head[EI_CLASS] == own[EI_CLASS] && machine(head) == machine(own.data()))
        return {};
    return {.kind = Foreign::elf,
            .machine = machine(head),
            .wide = head[EI_CLASS] != ELFCLASS32,
            .own_machine = machine(own.data())};
}

Inventory take_inventory(const fs::path& folder, const Catalogue& catalogue,
                         const std::string& within, const std::vector<std::string>& ignore)
{
    const Descriptor fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return take_inventory(fd.get(), catalogue, within, ignore);
}

Inventory take_inventory(int folder, const Catalogue& catalogue, const std::string& within,
                         const std::vector<std::string>& ignore)
{
    Inventory inventory;
    Walk walk(folder, inventory, ignore);
    std::vector<std::string> start;
    for (const fs::path& part : fs::path(within))
        if (!part.empty() && part != ".")
            start.push_back(part.string());
    walk.look(start);

    std::map<std::string, std::size_t> by_key;
    for (std::size_t p = 0; p < catalogue.programs.size(); p++)
        by_key.emplace(near_key(catalogue.programs[p].name), p);
    // Each program's forms, as found.
    std::vector<std::vector<Located>> found(catalogue.programs.size());
    for (const Entry& entry : walk.entries)
    {
        const std::vector<Fit> all = fits(entry, catalogue);
        if (all.size() > 1)
        {
            FileFacts facts;
            for (const Fit& fit : all)
                facts.programs.push_back(catalogue.programs[fit.program].name);
            inventory.not_graded.push_back(not_graded(entry.shown, Unlisted::ambiguous, facts));
            continue;
        }
        if (all.size() == 1)
        {
            found[all.front().program].push_back(as_located(entry, all.front(), folder));
            continue;
        }
        inventory.not_graded.push_back(of_no_form(entry, by_key, catalogue));
    }
    own_denied_folders(inventory.not_graded, by_key, catalogue);
    // What the check was told to ignore is as good as not there.
    inventory.empty =
        walk.entries.empty() &&
        std::all_of(inventory.not_graded.begin(), inventory.not_graded.end(),
                    [](const NotGraded& n)
                    { return n.code == Unlisted::hidden || n.code == Unlisted::ignored; });

    for (std::size_t p = 0; p < catalogue.programs.size(); p++)
    {
        std::vector<Located>& forms = found[p];
        std::stable_sort(forms.begin(), forms.end(),
                         [](const Located& a, const Located& b)
                         {
                             if (rank(a) != rank(b))
                                 return rank(a) < rank(b);
                             return !a.name_differs && b.name_differs;
                         });
        const ProgramInfo& program = catalogue.programs[p];
        const bool graded =
            std::any_of(catalogue.graded.begin(), catalogue.graded.end(),
                        [&](const ProgramInfo& g) { return g.name == program.name; });
        for (std::size_t i = 0; i < forms.size(); i++)
            if (!graded)
                inventory.not_graded.push_back(not_graded(forms[i].shown, Unlisted::not_selected,
                                                          {.programs = {program.name}}));
            else if (i > 0)
                inventory.not_graded.push_back(second_form(forms[i], forms.front(), program.name));
    }
    for (const ProgramInfo& program : catalogue.graded)
    {
        const auto at = std::find_if(catalogue.programs.begin(), catalogue.programs.end(),
                                     [&](const ProgramInfo& p) { return p.name == program.name; });
        const auto p = static_cast<std::size_t>(at - catalogue.programs.begin());
        const bool there = at != catalogue.programs.end() && !found[p].empty();
        inventory.programs.push_back(there ? found[p].front() : Located{});
    }
    std::sort(inventory.not_graded.begin(), inventory.not_graded.end(),
              [](const NotGraded& a, const NotGraded& b) { return a.path < b.path; });
    if (!within.empty())
        inventory.not_graded.clear();
    return inventory;
}

bool looks_like_submission(const fs::path& folder, const Catalogue& catalogue)
{
    std::map<std::string, std::size_t> by_key;
    for (std::size_t p = 0; p < catalogue.programs.size(); p++)
        by_key.emplace(near_key(catalogue.programs[p].name), p);
    std::error_code error;
    std::size_t seen = 0;
    for (fs::directory_iterator it(folder, error), end; !error && it != end && ++seen <= kEntries;
         it.increment(error))
    {
        const std::string name = it->path().filename().string();
        if (is_hidden(name))
            continue;
        const bool folder_entry = it->is_directory(error);
        const std::string key = near_key(folder_entry ? name : split(name).stem);
        if (by_key.contains(key))
            return true;
        if (folder_entry && std::any_of(catalogue.subsystems.begin(), catalogue.subsystems.end(),
                                        [&](const std::string& s) { return near_key(s) == key; }))
            return true;
        if (folder_entry && lower(name) == "src")
            for (fs::directory_iterator in(it->path(), error);
                 !error && in != end && ++seen <= kEntries; in.increment(error))
                if (split(in->path().filename().string()).source &&
                    by_key.contains(near_key(split(in->path().filename().string()).stem)))
                    return true;
    }
    return false;
}

std::string program_of(const fs::path& path, const Catalogue& catalogue)
{
    std::error_code error;
    const bool folder = fs::is_directory(path, error);
    const Name name = split(path.filename().string());
    std::string key = near_key(folder ? path.filename().string() : name.stem);
    if (!folder && is_main(name))
        key = near_key(path.parent_path().filename().string());
    for (const ProgramInfo& p : catalogue.programs)
        if (near_key(p.name) == key)
            return p.name;
    return "";
}

bool is_main_source(const fs::path& file)
{
    return is_main(split(file.filename().string()));
}

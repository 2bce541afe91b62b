#include "archive.hpp"

#include "descriptor.hpp"
#include "locate.hpp"
#include "process.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace
{

// An entry may lie this many folders deep: a class's folder, a student's, an IDE's project and
// its own folders are a dozen at most.
constexpr std::size_t kDepth = 32;

// Beyond its first 16 MiB, an archive may unpack to 100 times its own size. Sources compress
// some five times, programs and archives within it hardly at all; only a file made to be
// compressed (a bomb, a file of zeros) goes past, and it is stopped after a few MiB of writing
// rather than after the whole budget of the check, which it never spends for another.
constexpr std::uint64_t kFreeBytes = std::uint64_t{16} << 20;
constexpr std::uint64_t kRatio = 100;

constexpr std::size_t kBlock = 64 * 1024;

// What a folder made costs against the bound on bytes: the block it takes on the scratch's disk,
// so that an archive of empty folders alone is bounded as a file of their size would be.
constexpr std::uint64_t kFolderBytes = 4096;

std::string lower(std::string text)
{
    for (char& ch : text)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

struct ArchiveFree
{
    void operator()(archive* a) const
    {
        archive_read_free(a);
    }
};

// An entry's path as steps, "." and empty steps dropped; or why it may not be unpacked.
ArchiveFault steps_of(const std::string& path, std::vector<std::string>& steps)
{
    if (path.starts_with("/"))
        return ArchiveFault::absolute;
    std::size_t start = 0;
    while (start <= path.size())
    {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string step = path.substr(start, end - start);
        if (step == "..")
            return ArchiveFault::climbs;
        if (!step.empty() && step != ".")
            steps.push_back(step);
        start = end + 1;
    }
    return steps.size() > kDepth ? ArchiveFault::too_deep : ArchiveFault::none;
}

// The unpacking of one archive: every folder made and opened beneath the one before it, from
// the folder it is unpacked into, through no link (none is ever made, and O_NOFOLLOW refuses
// one that something else put there), every file made anew (O_EXCL), with the owner's bits
// alone.
class Unpacking
{
  public:
    Unpacking(int root, UnpackBudget& budget, std::uint64_t size, std::uint64_t entries)
        : root_(root), budget_(budget),
          bound_(size > (UINT64_MAX - kFreeBytes) / kRatio ? UINT64_MAX
                                                           : kFreeBytes + kRatio * size),
          entries_bound_(entries)
    {
    }

    std::uint64_t bytes() const
    {
        return bytes_;
    }
    std::uint64_t entries() const
    {
        return entries_;
    }

    // Unpacks the next entry; false at the archive's end, or at a fault, which `result` holds.
    bool next(archive* a, Unpacked& result)
    {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(a, &entry);
        if (status == ARCHIVE_EOF)
            return false;
        if (status < ARCHIVE_WARN)
            return fail(result, ArchiveFault::broken, "", said(a));
        // Named in UTF-8 where the archive says how its names are written (a zip's flag, a pax
        // header), and byte for byte where it does not (a tar's names). A name said to be UTF-8
        // that is not has neither: libarchive said why.
        const char* name = archive_entry_pathname_utf8(entry);
        if (name == nullptr)
            name = archive_entry_pathname(entry);
        if (name == nullptr && status == ARCHIVE_WARN)
            return fail(result, ArchiveFault::broken, "", said(a));
        const std::string path = name == nullptr ? "" : name;
        if (!counted(result))
            return false;
        std::vector<std::string> steps;
        const ArchiveFault fault = steps_of(path, steps);
        if (fault != ArchiveFault::none)
            return fail(result, fault, path, "", kDepth);
        const mode_t type = archive_entry_filetype(entry);
        if (archive_entry_hardlink(entry) != nullptr || type == AE_IFLNK)
            return fail(result, ArchiveFault::link, path);
        if (type != AE_IFDIR && type != AE_IFREG)
            return fail(result, ArchiveFault::special, path);
        if (steps.empty())
            return type == AE_IFDIR ||
                   fail(result, ArchiveFault::broken, path, "a file of no name");
        const bool own = type == AE_IFDIR;
        Descriptor parent = folder(steps, own ? steps.size() : steps.size() - 1, own, path, result);
        if (result.fault != ArchiveFault::none)
            return false;
        if (!parent.valid())
            return fail(result,
                        errno == EEXIST || errno == ENOTDIR || errno == ELOOP
                            ? ArchiveFault::twice
                            : ArchiveFault::unwritable,
                        path, std::strerror(errno));
        if (type == AE_IFDIR)
            return true;
        const mode_t mode = (archive_entry_perm(entry) & 0100) != 0 ? 0700 : 0600;
        const Descriptor file(openat(parent.get(), steps.back().c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!file.valid())
            return fail(result, errno == EEXIST ? ArchiveFault::twice : ArchiveFault::unwritable,
                        path, std::strerror(errno));
        return copy(a, file.get(), path, result);
    }

  private:
    // The folder of the first `count` steps, each made where it is not there yet and opened
    // through no link; -1 with errno set where one cannot be. Each folder made is an entry and
    // costs its bytes, the one that is the entry's own (`own`, already counted) its bytes alone;
    // where a bound is reached, `result` holds the fault.
    Descriptor folder(const std::vector<std::string>& steps, std::size_t count, bool own,
                      const std::string& path, Unpacked& result)
    {
        Descriptor at(fcntl(root_, F_DUPFD_CLOEXEC, 0));
        for (std::size_t i = 0; i < count && at.valid(); i++)
        {
            if (mkdirat(at.get(), steps[i].c_str(), 0700) == 0)
            {
                if (!made(own && i + 1 == count, path, result))
                    return Descriptor();
            }
            else if (errno != EEXIST)
                return Descriptor();
            at.take(openat(at.get(), steps[i].c_str(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        return at;
    }

    // A folder made: an entry, unless it is the entry's own (`own`, counted already), and its
    // bytes; false where that passes a bound, which `result` then holds.
    bool made(bool own, const std::string& path, Unpacked& result)
    {
        if (!own && !counted(result))
            return false;
        bytes_ += kFolderBytes;
        return within(path, result);
    }

    // One entry more: false where that passes the archive's bound, or what the check has left,
    // which `result` then holds.
    bool counted(Unpacked& result)
    {
        if (++entries_ > entries_bound_)
            return fail(result, ArchiveFault::too_many_entries, "", "", entries_bound_);
        if (entries_ > budget_.entries)
            return fail(result, ArchiveFault::too_many_entries, "", "", budget_.bound_entries,
                        true);
        return true;
    }

    // Whether the bytes written so far keep to the archive's bound and to what the check has
    // left; where they do not, `result` says which was passed.
    bool within(const std::string& path, Unpacked& result)
    {
        if (bytes_ > bound_)
            return fail(result, ArchiveFault::too_large, path, "", bound_);
        if (bytes_ > budget_.bytes)
            return fail(result, ArchiveFault::too_large, path, "", budget_.bound_bytes, true);
        return true;
    }

    // The entry's bytes into `file`, counted against the bound as they come.
    bool copy(archive* a, int file, const std::string& path, Unpacked& result)
    {
        std::vector<char> block(kBlock);
        for (;;)
        {
            const la_ssize_t n = archive_read_data(a, block.data(), block.size());
            if (n == 0)
                return true;
            if (n < 0)
                return fail(result, ArchiveFault::broken, "", said(a));
            bytes_ += static_cast<std::uint64_t>(n);
            if (!within(path, result))
                return false;
            for (la_ssize_t done = 0; done < n;)
            {
                const ssize_t written =
                    write(file, block.data() + done, static_cast<std::size_t>(n - done));
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0)
                    return fail(result, ArchiveFault::unwritable, path, std::strerror(errno));
                done += written;
            }
        }
    }

    static std::string said(archive* a)
    {
        const char* text = archive_error_string(a);
        return text == nullptr ? "no reason given" : text;
    }

    static bool fail(Unpacked& result, ArchiveFault fault, const std::string& entry,
                     const std::string& said = "", std::uint64_t bound = 0, bool checks = false)
    {
        result.checks = checks;
        result.fault = fault;
        result.entry = entry;
        result.said = said;
        result.bound = bound;
        return false;
    }

    std::uint64_t bytes_ = 0;
    std::uint64_t entries_ = 0;
    int root_;
    const UnpackBudget& budget_;
    std::uint64_t bound_;         // the archive's own, on bytes
    std::uint64_t entries_bound_; // the archive's own, on entries
};

// The thread set to a UTF-8 locale of its own while it reads an archive, the program's global
// locale left as it is: libarchive converts a name that the archive says is UTF-8 (a zip's flag,
// set by course sites, Python, Java, 7-Zip and macOS for any name beyond ASCII) to the locale's
// characters, and the C locale the checker runs in has none beyond ASCII.
class Utf8Names
{
  public:
    Utf8Names() : before_(utf8() == locale_t{} ? locale_t{} : uselocale(utf8()))
    {
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;
    ~Utf8Names()
    {
        if (before_ != locale_t{})
            uselocale(before_);
    }

  private:
    static locale_t utf8()
    {
        static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
        return locale;
    }

    locale_t before_;
};

// The one folder at the top of `folder` where, hidden entries aside, nothing else lies there;
// else `folder` itself.
std::string top_folder(const std::string& folder)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    std::string only;
    std::size_t shown = 0;
    for (dirent* d = dir ? readdir(dir.get()) : nullptr; d != nullptr; d = readdir(dir.get()))
    {
        const std::string name = d->d_name;
        if (name == "." || name == ".." || is_hidden(name))
            continue;
        shown++;
        only = name;
    }
    struct stat st = {};
    if (shown != 1 || lstat((folder + "/" + only).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return folder;
    return folder + "/" + only;
}

} // namespace

bool is_archive_name(const std::string& name)
{
    const std::string folded = lower(name);
    for (const char* extension : {".zip", ".tar", ".tar.gz", ".tgz", ".tar.xz"})
        if (folded.size() > std::strlen(extension) && folded.ends_with(extension))
            return true;
    return false;
}

Unpacked unpack(int archive_fd, const std::string& into, UnpackBudget& budget,
                std::uint64_t entries)
{
    Unpacked result;
    struct stat st = {};
    const bool stated = fstat(archive_fd, &st) == 0;
    if (!stated || !S_ISREG(st.st_mode))
    {
        result.fault = ArchiveFault::unreadable;
        result.said = stated ? "not a plain file" : std::strerror(errno);
        return result;
    }
    if (mkdir(into.c_str(), 0700) != 0)
    {
        result.fault = ArchiveFault::unwritable;
        result.said = std::strerror(errno);
        return result;
    }
    const Descriptor root(open(into.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Set before the archive is made, and put back after it is freed: libarchive takes the
    // locale's characters once an archive.
    const Utf8Names names;
    const std::unique_ptr<archive, ArchiveFree> a(archive_read_new());
    archive_read_support_format_zip(a.get());
    archive_read_support_format_tar(a.get());
    archive_read_support_filter_gzip(a.get());
    archive_read_support_filter_xz(a.get());
    Unpacking unpacking(root.get(), budget, static_cast<std::uint64_t>(st.st_size), entries);
    if (!root.valid())
    {
        result.fault = ArchiveFault::unwritable;
        result.said = std::strerror(errno);
    }
    else if (lseek(archive_fd, 0, SEEK_SET) != 0 ||
             archive_read_open_fd(a.get(), archive_fd, kBlock) != ARCHIVE_OK)
    {
        result.fault = ArchiveFault::broken;
        const char* said = archive_error_string(a.get());
        result.said = said == nullptr ? "no reason given" : said;
    }
    else
        while (unpacking.next(a.get(), result))
        {
        }
    if (result.fault != ArchiveFault::none)
    {
        remove_tree(into);
        return result;
    }
    budget.bytes -= unpacking.bytes();
    budget.entries -= unpacking.entries();
    result.folder = top_folder(into);
    return result;
}

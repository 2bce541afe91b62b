/*
 * Searches folder trees in parallel for entries whose names match, and returns their paths sorted,
 * each once. One walk is queued per root; a walk lists folders from a stack of its own, hands
 * subfolders near its start back to the queue, and passes each match to add(), which resolves
 * links. The walks share one growing set of paths, behind a mutex. Queued walks hold the Finder
 * and the queue by reference, so both must outlive the run, and the result is taken only after the
 * run returns.
 */
#include "unseen.hpp"

#include "descriptor.hpp"
#include "paths.hpp"
#include "sandbox.hpp"
#include "work_queue.hpp"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// The stem ends at the first dot, not the last: with abc among the names, abc.1 and abc.1.gz both
// match through abc, while abcd needs a prefix that fits.
bool ours(const std::string& name, const std::set<std::string>& names,
          const std::vector<std::string>& prefixes)
{
    const std::size_t dot = name.find('.');
    return names.contains(name) ||
           (dot != std::string::npos && names.contains(name.substr(0, dot))) ||
           std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const std::string& prefix) { return name.starts_with(prefix); });
}

// Walks folders depth first, through descriptors, and keeps what is ours; the folders of the
// first `levels` levels below a walk's start go to the queue as walks of their own, so that the
// large ones are shared among the workers.
class Finder
{
  public:
    Finder(const std::vector<std::string>& roots, const std::vector<std::string>& names,
           const std::vector<std::string>& prefixes)
        : roots_(roots), names_(names.begin(), names.end()), prefixes_(prefixes)
    {
    }

    void walk(const std::string& path, WorkQueue& queue, int levels)
    {
        std::vector<std::string> folders = {path};
        while (!folders.empty())
        {
            const std::string folder = folders.back();
            folders.pop_back();
            const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            DIR* listing = fd >= 0 ? fdopendir(fd) : nullptr;
            if (listing == nullptr)
            {
                // fdopendir takes the descriptor over only when it succeeds; after a failure it
                // must still be closed here.
                if (fd >= 0)
                    close(fd);
                continue;
            }
            while (const dirent* entry = readdir(listing))
            {
                const std::string name = entry->d_name;
                if (name == "." || name == "..")
                    continue;
                const std::string child = folder + "/" + name;
                unsigned char type = entry->d_type;
                // Some file systems leave the type out of the listing. It is then asked for
                // without following a link, and an entry that has gone meanwhile is skipped.
                if (type == DT_UNKNOWN)
                {
                    struct stat st = {};
                    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                        continue;
                    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
                }
                // Matching comes before descending, so a folder that matches is recorded and not
                // entered.
                if (ours(name, names_, prefixes_) || (type == DT_DIR && name == ".git"))
                    add(child, type == DT_LNK);
                else if (type == DT_DIR && levels > 0 && folder == path)
                    queue.add([this, child, &queue, levels] { walk(child, queue, levels - 1); });
                else if (type == DT_DIR)
                    folders.push_back(child);
            }
            // This closes fd as well, which fstatat needs until the listing ends.
            closedir(listing);
        }
    }

    std::vector<std::string> found()
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> all(found_.begin(), found_.end());
        return all;
    }

  private:
    void add(const std::string& path, bool link)
    {
        std::string covered = path;
        if (link)
        {
            // Covered where it leads, for the box would cover that; nothing where that is out of
            // its sight already.
            std::error_code error;
            covered = fs::canonical(path, error).string();
            if (error ||
                std::none_of(roots_.begin(), roots_.end(),
                             [&](const std::string& root) { return lies_within(covered, root); }))
                return;
        }
        // Locked only for the insertion, so that resolving a link holds up no other worker.
        std::lock_guard lock(mutex_);
        found_.insert(covered);
    }

    // A reference, unlike the names and prefixes: the caller's vector must outlive the Finder.
    const std::vector<std::string>& roots_;
    const std::set<std::string> names_;
    const std::vector<std::string> prefixes_;
    std::mutex mutex_;
    std::set<std::string> found_;
};

} // namespace

std::vector<std::string> installed_copies(const std::vector<std::string>& roots,
                                          const std::vector<std::string>& names,
                                          const std::vector<std::string>& prefixes,
                                          unsigned workers)
{
    Finder finder(roots, names, prefixes);
    WorkQueue queue;
    for (const std::string& root : roots)
        queue.add([&finder, &queue, root] { finder.walk(root, queue, 2); });
    queue.run(workers);
    return finder.found();
}

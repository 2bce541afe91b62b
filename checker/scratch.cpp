#include "scratch.hpp"

#include "descriptor.hpp"
#include "process.hpp"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

constexpr const char* kName = "check-exercises-";
constexpr const char* kMaking = "check-exercises-new-";
// The file that marks a scratch folder as one, made before it is given its name.
constexpr const char* kMark = ".check-exercises-scratch";

// A name mkdtemp could have made from the prefix.
bool made_from(const std::string& name, const std::string& prefix)
{
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix))
        return false;
    for (std::size_t i = prefix.size(); i < name.size(); i++)
        if (std::isalnum(static_cast<unsigned char>(name[i])) == 0)
            return false;
    return true;
}

// The lock on this checker's own scratch folder, held until the process ends, however it ends.
Descriptor held;

} // namespace

void remove_abandoned_scratch(const std::string& base)
{
    DIR* listing = opendir(base.c_str());
    if (listing == nullptr)
        return;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing))
        if (std::string(entry->d_name).starts_with(kName))
            names.emplace_back(entry->d_name);
    closedir(listing);
    for (const std::string& name : names)
    {
        const std::string path = base + "/" + name;
        const Descriptor folder(
            open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st = {};
        // Ours alone: another user's folder of that name is none of this checker's business, nor
        // is a folder of the user's own that was not made as a scratch folder.
        const bool making = made_from(name, kMaking);
        struct stat mark = {};
        if (!folder.valid() || fstat(folder.get(), &st) != 0 || st.st_uid != geteuid() ||
            !(making || made_from(name, kName)) ||
            (!making && fstatat(folder.get(), kMark, &mark, AT_SYMLINK_NOFOLLOW) != 0))
            continue;
        // One being made is locked a moment after it is made.
        if (making && std::time(nullptr) - st.st_ctime < 60)
            continue;
        if (flock(folder.get(), LOCK_EX | LOCK_NB) == 0)
            remove_tree(path);
    }
}

std::string make_scratch()
{
    const char* tmp = std::getenv("TMPDIR");
    std::error_code error;
    const fs::path base = fs::absolute(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", error);
    if (error || !fs::is_directory(base, error))
        throw std::runtime_error("TMPDIR is not a folder: " +
                                 std::string(tmp != nullptr ? tmp : "/tmp"));
    // As root, every run is another user's, who must reach the copies it runs.
    if (geteuid() == 0)
        for (fs::path folder = fs::weakly_canonical(base); folder != folder.root_path();
             folder = folder.parent_path())
        {
            struct stat st = {};
            if (stat(folder.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0)
                throw std::runtime_error("TMPDIR: the box's user cannot reach " + folder.string() +
                                         " (chmod o+x it, or set TMPDIR to a folder such as /tmp)");
        }
    remove_abandoned_scratch(base.string());
    // Made under a name of its own, locked, then given its name: a folder of that name is
    // locked from the first moment it has it.
    std::string making = (base / (std::string(kMaking) + "XXXXXX")).string();
    if (mkdtemp(making.data()) == nullptr)
        throw std::runtime_error("cannot make a folder in " + base.string() +
                                 " (TMPDIR): " + std::strerror(errno));
    const std::string scratch = (base / (kName + making.substr(making.size() - 6))).string();
    held.take(open(making.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const Descriptor mark(
        held.valid() ? openat(held.get(), kMark, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)
                     : -1);
    if (!held.valid() || flock(held.get(), LOCK_EX | LOCK_NB) != 0 || !mark.valid() ||
        rename(making.c_str(), scratch.c_str()) != 0)
    {
        remove_tree(making);
        throw std::runtime_error("cannot make a folder in " + base.string() + " (TMPDIR)");
    }
    return scratch;
}

#include "run_times.hpp"

#include "compare.hpp"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A case is known by a digest of its program's digest and its name, so that a name from a case
// file reaches the file as hexadecimal alone.
std::string key_of(const std::string& digest, const std::string& name)
{
    return sha256(digest + '\0' + name);
}

// The file's text, where it is a plain file of the checker's own user, within the bound.
std::string own_text(const std::string& file)
{
    const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return "";
    struct stat st = {};
    std::string text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
    {
        char buffer[65536];
        ssize_t n = 0;
        while (text.size() < kRunTimesKept * 80 && (n = read(fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}

} // namespace

RunTimes::RunTimes(std::string folder) : file_(folder.empty() ? "" : folder + "/times")
{
    if (file_.empty())
        return;
    // Each line: a key of 64 hexadecimal digits, a space, the milliseconds.
    const std::string text = own_text(file_);
    for (std::size_t at = 0; at < text.size() && known_.size() < kRunTimesKept;)
    {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.size() < 66 || line[64] != ' ' ||
            line.find_first_not_of("0123456789abcdef") != 64 ||
            line.find_first_not_of("0123456789", 65) != std::string::npos || line.size() > 80)
            continue;
        known_[line.substr(0, 64)] = std::strtoll(line.c_str() + 65, nullptr, 10);
    }
}

RunTimes::~RunTimes()
{
    if (!file_.empty() && !learnt_.empty())
        save();
}

std::optional<std::chrono::milliseconds> RunTimes::before(const std::string& digest,
                                                          const std::string& name) const
{
    if (file_.empty())
        return std::nullopt;
    std::lock_guard lock(mutex_);
    const auto found = known_.find(key_of(digest, name));
    if (found == known_.end())
        return std::nullopt;
    return std::chrono::milliseconds(found->second);
}

void RunTimes::took(const std::string& digest, const std::string& name,
                    std::chrono::milliseconds spent)
{
    if (file_.empty() || digest.empty())
        return;
    const std::string key = key_of(digest, name);
    std::lock_guard lock(mutex_);
    known_[key] = spent.count();
    learnt_.insert(key);
}

void RunTimes::save() const
{
    std::string text;
    const bool all = known_.size() <= kRunTimesKept;
    for (const auto& [key, spent] : known_)
        if (all || learnt_.contains(key))
            text += key + " " + std::to_string(spent) + "\n";
    // Written beside, then put in place in one step: another grading reads it whole or not.
    std::string written = file_ + "-XXXXXX";
    const int fd = mkstemp(written.data());
    if (fd < 0)
        return;
    const bool whole = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!whole || std::rename(written.c_str(), file_.c_str()) != 0)
        unlink(written.c_str());
}

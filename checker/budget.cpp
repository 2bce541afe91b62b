#include "budget.hpp"

#include "cgroup_place.hpp"
#include "files.hpp"

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace
{

// A number of bytes in a file of the cgroups; none where there is no number ("max").
std::size_t bytes_in(const std::string& path)
{
    std::istringstream text(file_text(path));
    unsigned long long value = 0;
    return text >> value ? static_cast<std::size_t>(value) : static_cast<std::size_t>(-1);
}

// What the checker's own memory cgroup, and every one above it that its mount shows, leaves
// it: in a container, its own cgroup is the mount's root.
std::size_t left_by_cgroup()
{
    std::size_t left = static_cast<std::size_t>(-1);
    for (const bool v1 : {true, false})
    {
        const std::optional<CgroupPlace> place = own_cgroup_place(v1 ? "memory" : "");
        if (!place)
            continue;
        const std::string limit = v1 ? "/memory.limit_in_bytes" : "/memory.max";
        const std::string usage = v1 ? "/memory.usage_in_bytes" : "/memory.current";
        for (std::string folder = place->folder;;)
        {
            const std::size_t bound = bytes_in(folder + limit);
            const std::size_t used = bytes_in(folder + usage);
            if (bound != static_cast<std::size_t>(-1) && used != static_cast<std::size_t>(-1))
                left = std::min(left, bound > used ? bound - used : 0);
            if (folder.size() <= place->mount.size())
                break;
            const std::size_t slash = folder.rfind('/');
            folder = slash == 0 ? "/" : folder.substr(0, slash);
        }
    }
    return left;
}

} // namespace

MemoryBudget::MemoryBudget(std::size_t total) : total_(total)
{
}

std::size_t MemoryBudget::total() const
{
    return total_;
}

MemoryBudget::Hold::Hold(MemoryBudget* budget, std::size_t bytes) : budget_(budget), bytes_(bytes)
{
}

MemoryBudget::Hold::Hold(Hold&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0))
{
}

MemoryBudget::Hold& MemoryBudget::Hold::operator=(Hold&& other) noexcept
{
    if (this != &other)
    {
        if (budget_ != nullptr)
            budget_->give_back(bytes_);
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

MemoryBudget::Hold::~Hold()
{
    if (budget_ != nullptr)
        budget_->give_back(bytes_);
}

MemoryBudget::Hold MemoryBudget::hold(std::size_t bytes)
{
    bytes = std::min(bytes, total_);
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return held_ + bytes <= total_; });
    held_ += bytes;
    return Hold(this, bytes);
}

void MemoryBudget::give_back(std::size_t bytes)
{
    {
        std::lock_guard lock(mutex_);
        held_ -= bytes;
    }
    room_.notify_all();
}

std::size_t memory_for_runs()
{
    std::size_t available = 0;
    std::istringstream lines(file_text("/proc/meminfo"));
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("MemAvailable:"))
        {
            std::istringstream words(line.substr(13));
            unsigned long long kib = 0;
            words >> kib;
            available = static_cast<std::size_t>(kib) * 1024;
        }
    available = std::min(available, left_by_cgroup());
    return available / 4 * 3;
}

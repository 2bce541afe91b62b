#include "progress.hpp"

#include <algorithm>
#include <cmath>
#include <unistd.h>

std::string progress_line(std::size_t done, std::size_t all, double seconds_left)
{
    const long seconds = std::lround(std::max(seconds_left, 0.0));
    const std::string time =
        seconds < 60 ? std::to_string(seconds) + " s"
                     : std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
    return "\r\x1b[Kgraded " + std::to_string(done) + " of " + std::to_string(all) + " submission" +
           (all == 1 ? "" : "s") + ", about " + time + " left";
}

std::function<void(std::size_t, std::size_t, double)> Progress::at_terminal()
{
    if (isatty(STDERR_FILENO) != 1)
        return nullptr;
    return [this](std::size_t done, std::size_t all, double seconds_left)
    { show(done, all, seconds_left); };
}

void Progress::show(std::size_t done, std::size_t all, double seconds_left)
{
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(200) && done < all)
        return;
    last_ = now;
    const std::string line = progress_line(done, all, seconds_left);
    shown_ = write(STDERR_FILENO, line.data(), line.size()) > 0;
}

void Progress::clear()
{
    std::lock_guard lock(mutex_);
    if (shown_ && write(STDERR_FILENO, "\r\x1b[K", 4) != 4)
        shown_ = false;
}

// The line that tells, at a terminal, how far a check is: written on standard error over
// itself, at most five times a second, and cleared before the report.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

// The line itself, which starts by clearing the one before it:
// "\r\x1b[Kgraded 3 of 10 submissions, about 1 min 5 s left".
std::string progress_line(std::size_t done, std::size_t all, double seconds_left);

class Progress
{
  public:
    // What a check is told to call each time a run or compile ends; nothing where standard
    // error is not a terminal.
    std::function<void(std::size_t done, std::size_t all, double seconds_left)> at_terminal();

    void show(std::size_t done, std::size_t all, double seconds_left);

    // Takes the line away, if one is shown.
    void clear();

  private:
    std::mutex mutex_;
    std::chrono::steady_clock::time_point last_{};
    bool shown_ = false;
};

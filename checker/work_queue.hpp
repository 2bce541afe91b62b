// A pool of workers; a task may add further tasks. Of the tasks waiting, the one expected to take
// longest starts first (the one added first, among equals), so that the longest work does not
// start last and hold the end of a check alone.
// Tasks that mostly wait (a dialogue at a terminal, read at a typist's pace) stand in a line of
// their own, taken once no task that computes is waiting, so that they do not hold those back.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

class WorkQueue
{
  public:
    enum Line
    {
        computing,
        waiting
    };

    // `cost`: how long the task is expected to take, with what it makes the workers do after it.
    void add(std::function<void()> task, std::chrono::milliseconds cost = {},
             Line line = computing);

    // Runs every task with `workers` workers in all, until no task is left. When a task throws,
    // no further task starts, and the first exception is thrown here once the tasks already
    // running have ended.
    void run(unsigned workers);

  private:
    void work();

    std::mutex mutex_;
    std::condition_variable ready_;
    // By cost, the costliest first; among equals, in the order they were added.
    using Tasks = std::multimap<std::chrono::milliseconds, std::function<void()>, std::greater<>>;
    Tasks tasks_[2];
    unsigned busy_ = 0;
    std::exception_ptr failure_;
};

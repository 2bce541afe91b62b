// A pool of workers; a task may add further tasks, at the front when they should start first.
// Tasks that mostly wait (a dialogue at a terminal, read at a typist's pace) stand in a line of
// their own, taken once no task that computes is waiting, so that they do not hold those back.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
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

    void add(std::function<void()> task, bool first = false, Line line = computing);

    // Runs every task with `workers` workers in all, until no task is left. When a task throws,
    // no further task starts, and the first exception is thrown here once the tasks already
    // running have ended.
    void run(unsigned workers);

  private:
    void work();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_[2];
    unsigned busy_ = 0;
    std::exception_ptr failure_;
};

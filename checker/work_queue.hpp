// A pool of workers; a task may add further tasks. Of the tasks waiting, the one expected to take
// longest starts first (the one added first, among equals), so that the longest work does not
// start last and hold the end of a check alone.
// Tasks that mostly wait (a dialogue at a terminal, read at a typist's pace) stand in a line of
// their own, taken once no task that computes is waiting, so that they do not hold those back.
// The work falls in two phases: a task of the hidden phase starts only once no task of the shown
// phase waits or runs (a running one may still add others), so that nothing of the shown phase
// runs beside one of the hidden phase, or after it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

class WorkQueue
{
  public:
    enum Line
    {
        computing,
        waiting
    };

    enum Phase
    {
        shown,
        hidden
    };

    // `cost`: how long the task is expected to take, with what it makes the workers do after it.
    // A task of the shown phase added once one of the hidden phase has started would break the
    // order: it throws std::logic_error.
    void add(std::function<void()> task, std::chrono::milliseconds cost = {}, Line line = computing,
             Phase phase = shown);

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
    Tasks tasks_[2][2]; // by phase and line
    // The phase and line of the task to start now, if one may start.
    std::optional<std::pair<Phase, Line>> next() const;
    unsigned busy_[2] = {0, 0}; // by phase
    bool hidden_started_ = false;
    std::exception_ptr failure_;
};

/*
 * Workers share one mutex over both lines of tasks, the count of running tasks and the first
 * failure. A worker takes a task under the lock but runs it unlocked, so that the task can itself
 * call add. Work must be queued before run starts, or the workers may end at once.
 */
#include "work_queue.hpp"

#include <algorithm>
#include <thread>
#include <vector>

void WorkQueue::add(std::function<void()> task, std::chrono::milliseconds cost, Line line)
{
    std::lock_guard lock(mutex_);
    if (failure_)
        return;
    // A multimap puts an equal key after those it holds.
    tasks_[line].emplace(cost, std::move(task));
    ready_.notify_all();
}

void WorkQueue::run(unsigned workers)
{
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < std::max(workers, 1U); i++)
        threads.emplace_back([this] { work(); });
    for (std::thread& t : threads)
        t.join();
    // Taking the exception out leaves failure_ null, so that add accepts tasks again.
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

void WorkQueue::work()
{
    std::unique_lock lock(mutex_);
    while (true)
    {
        // Empty lines alone do not end a worker: a task still running may add more.
        ready_.wait(
            lock,
            [&] { return !tasks_[computing].empty() || !tasks_[waiting].empty() || busy_ == 0; });
        const Line line = !tasks_[computing].empty() ? computing : waiting;
        if (tasks_[line].empty())
            return;
        std::function<void()> task = std::move(tasks_[line].begin()->second);
        tasks_[line].erase(tasks_[line].begin());
        busy_++;
        lock.unlock();
        try
        {
            task();
        }
        catch (...)
        {
            lock.lock();
            if (!failure_)
                failure_ = std::current_exception();
            tasks_[computing].clear();
            tasks_[waiting].clear();
            lock.unlock();
        }
        lock.lock();
        busy_--;
        ready_.notify_all();
    }
}

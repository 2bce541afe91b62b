#include "work_queue.hpp"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

void WorkQueue::add(std::function<void()> task, std::chrono::milliseconds cost, Line line,
                    Phase phase)
{
    std::lock_guard lock(mutex_);
    if (failure_)
        return;
    if (phase == shown && hidden_started_)
        throw std::logic_error("a task of the shown phase is added after the hidden phase began");
    // A multimap puts an equal key after those it holds.
    tasks_[phase][line].emplace(cost, std::move(task));
    ready_.notify_all();
}

void WorkQueue::run(unsigned workers)
{
    // The calling thread is one of the workers. Where no further thread can start (a bound on
    // the user's processes, or on memory), those that started do the work, or it alone.
    std::vector<std::thread> threads;
    try
    {
        for (unsigned i = 1; i < workers; i++)
            threads.emplace_back([this] { work(); });
    }
    catch (const std::system_error&)
    {
    }
    work();
    for (std::thread& t : threads)
        t.join();
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

std::optional<std::pair<WorkQueue::Phase, WorkQueue::Line>> WorkQueue::next() const
{
    for (const Phase phase : {shown, hidden})
    {
        for (const Line line : {computing, waiting})
            if (!tasks_[phase][line].empty())
                return std::pair{phase, line};
        // A task of the shown phase that runs may still add others to it.
        if (busy_[shown] > 0)
            return std::nullopt;
    }
    return std::nullopt;
}

void WorkQueue::work()
{
    std::unique_lock lock(mutex_);
    while (true)
    {
        std::optional<std::pair<Phase, Line>> taken;
        ready_.wait(lock,
                    [&]
                    {
                        taken = next();
                        return taken || busy_[shown] + busy_[hidden] == 0;
                    });
        if (!taken)
            return;
        const auto [phase, line] = *taken;
        Tasks& tasks = tasks_[phase][line];
        std::function<void()> task = std::move(tasks.begin()->second);
        tasks.erase(tasks.begin());
        busy_[phase]++;
        if (phase == hidden)
            hidden_started_ = true;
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
            for (Tasks(&lines)[2] : tasks_)
                for (Tasks& waiting_tasks : lines)
                    waiting_tasks.clear();
            lock.unlock();
        }
        lock.lock();
        busy_[phase]--;
        ready_.notify_all();
    }
}

// The order the workers take the work in: the costliest first, those of one cost as they came,
// what a task adds among what waits, the waiting line once nothing computes, and the hidden phase
// once nothing of the shown one is left.
#include "work_queue.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

using std::chrono::milliseconds;

TEST(WorkQueue, StartsTheLongestWorkFirstAndEqualWorkInTheOrderAdded)
{
    WorkQueue queue;
    std::string order;
    const auto task = [&](char name) { return [&order, name] { order += name; }; };
    queue.add(task('a'), milliseconds{2000});
    queue.add(task('w'), milliseconds{90000}, WorkQueue::waiting);
    queue.add(task('b'), milliseconds{2000});
    queue.add(task('s'), milliseconds{30000});
    // A compile adds its runs as it ends: a slow one among them goes before the ordinary.
    queue.add(
        [&]
        {
            order += 'c';
            queue.add(task('d'), milliseconds{2000});
            queue.add(task('e'), milliseconds{5000});
        },
        milliseconds{3000});
    queue.add(task('z'));
    queue.run(1);
    EXPECT_EQ(order, "sceabdzw");
}

// Hidden work starts once no shown work waits or runs, with what a running task adds as it ends;
// within each phase the order holds as before.
TEST(WorkQueue, StartsTheHiddenPhaseOnceTheShownOneHasEnded)
{
    WorkQueue queue;
    std::string order;
    const auto task = [&](char name) { return [&order, name] { order += name; }; };
    queue.add(task('H'), milliseconds{90000}, WorkQueue::computing, WorkQueue::hidden);
    queue.add(task('t'), milliseconds{90000}, WorkQueue::waiting, WorkQueue::hidden);
    queue.add(task('w'), milliseconds{90000}, WorkQueue::waiting);
    queue.add(task('h'), milliseconds{1000}, WorkQueue::computing, WorkQueue::hidden);
    queue.add(task('a'), milliseconds{2000});
    queue.add(
        [&]
        {
            order += 'c';
            queue.add(task('d'), milliseconds{1000});
        },
        milliseconds{3000});
    queue.run(1);
    EXPECT_EQ(order, "cadwHht");
}

// With many workers, no shown task runs beside a hidden one or starts after one, though a compile
// that ends late adds shown work.
TEST(WorkQueue, RunsNoShownTaskBesideOrAfterAHiddenOne)
{
    WorkQueue queue;
    std::mutex mutex;
    int shown_running = 0;
    int shown_ended = 0;
    int hidden_ended = 0;
    std::vector<std::string> faults;
    const auto shown = [&](milliseconds takes)
    {
        return [&, takes]
        {
            {
                std::lock_guard lock(mutex);
                shown_running++;
                if (hidden_ended > 0)
                    faults.push_back("a shown task started after a hidden one");
            }
            std::this_thread::sleep_for(takes);
            std::lock_guard lock(mutex);
            shown_running--;
            shown_ended++;
        };
    };
    const auto hidden = [&]
    {
        {
            std::lock_guard lock(mutex);
            if (shown_running > 0 || shown_ended != 12)
                faults.push_back("a hidden task started with " + std::to_string(shown_running) +
                                 " shown running and " + std::to_string(shown_ended) + " ended");
        }
        std::this_thread::sleep_for(milliseconds{5});
        std::lock_guard lock(mutex);
        hidden_ended++;
    };
    for (int i = 0; i < 8; i++)
        queue.add(hidden, milliseconds{90000}, WorkQueue::computing, WorkQueue::hidden);
    queue.add(hidden, {}, WorkQueue::waiting, WorkQueue::hidden);
    for (int i = 0; i < 8; i++)
        queue.add(shown(milliseconds{5}), milliseconds{1000});
    queue.add(shown(milliseconds{5}), {}, WorkQueue::waiting);
    // A compile that ends after the other shown work, and adds its runs then.
    queue.add(
        [&]
        {
            shown(milliseconds{200})();
            queue.add(shown(milliseconds{20}), milliseconds{1000});
            queue.add(shown(milliseconds{20}), {}, WorkQueue::waiting);
        },
        milliseconds{500});
    queue.run(6);
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_EQ(shown_ended, 12);
    EXPECT_EQ(hidden_ended, 9);
}

TEST(WorkQueue, RefusesShownWorkAddedOnceTheHiddenPhaseBegan)
{
    WorkQueue queue;
    queue.add([&] { queue.add([] {}); }, {}, WorkQueue::computing, WorkQueue::hidden);
    EXPECT_THROW(queue.run(2), std::logic_error);
}

// Where no further thread can start (here the user's bound on processes, which one process
// already reaches), the calling thread does all the work, rather than the check ending at the
// first thread that cannot start.
TEST(WorkQueue, DoesTheWorkWithTheThreadsThatCanStart)
{
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0)
    {
        const rlimit one = {1, 1};
        if ((geteuid() == 0 && setresuid(61234, 61234, 61234) != 0) ||
            setrlimit(RLIMIT_NPROC, &one) != 0)
            _exit(10);
        try
        {
            std::thread([] {}).join();
            _exit(11); // the bound let a thread start: nothing here is proved
        }
        catch (const std::system_error&)
        {
        }
        WorkQueue queue;
        std::string order;
        for (const char name : std::string("abc"))
            queue.add([&order, name] { order += name; });
        queue.run(4);
        _exit(order == "abc" ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no bound set, 11: a thread started, 12: work left";
}

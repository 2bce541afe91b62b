// The order the workers take the work in: the costliest first, those of one cost as they came,
// what a task adds among what waits, and the waiting line once nothing computes.
#include "work_queue.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <string>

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

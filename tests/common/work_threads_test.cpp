// The thread helpers: every task run once whatever the thread count, and the parallel sort
// giving std::sort's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <vector>

#include "common/work_threads.h"

namespace {

// The pairs include no threads at all, no tasks, and more threads than tasks (64 for 5). The
// counters are read right after the call, so parallel_for may return only when its tasks have
// finished.
TEST(WorkThreads, EveryTaskRunsOnce) {
    for (unsigned threads : {0u, 1u, 2u, 7u, 64u}) {
        for (std::size_t count :
             {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{1000}}) {
            std::vector<std::atomic<int>> runs(count);
            tools::parallel_for(count, threads, [&](std::size_t i) { ++runs[i]; });
            for (std::size_t i = 0; i < count; ++i) {
                ASSERT_EQ(runs[i].load(), 1)
                    << threads << " threads, task " << i << " of " << count;
            }
        }
    }
}

TEST(WorkThreads, ParallelSortGivesTheSortedOrder) {
    // The fixed seed gives the same values in each run, so a failure can be repeated.
    std::mt19937 rng(4);
    // 0 and 3 values are fewer than some of the thread counts, and 250001 divides evenly by none
    // of 2, 3 and 8, so the parts of the sort differ in size.
    for (std::size_t n :
         {std::size_t{0}, std::size_t{3}, std::size_t{100000}, std::size_t{250001}}) {
        std::vector<std::uint32_t> values(n);
        for (auto& v : values) {
            v = rng() % 5000;  // many equal values
        }
        std::vector<std::uint32_t> want = values;
        std::sort(want.begin(), want.end());
        for (unsigned threads : {1u, 2u, 3u, 8u}) {
            std::vector<std::uint32_t> got = values;
            tools::parallel_sort(got.begin(), got.end(), threads, std::less<std::uint32_t>());
            ASSERT_EQ(got, want) << n << " values, " << threads << " threads";
        }
    }
}

}  // namespace

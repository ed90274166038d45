/*
 * Counts the cores open to the process and spreads numbered tasks over threads. In parallel_for
 * the caller and its helpers run the same loop, drawing indexes from one atomic counter, so no
 * index is drawn twice. The joins keep that counter alive until the last helper has finished.
 */
#include "common/work_threads.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace tools {

unsigned usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) {
            return static_cast<unsigned>(count);
        }
    }
    const unsigned reported = std::thread::hardware_concurrency();
    return reported > 0 ? reported : 1;
}

void parallel_for(std::size_t count, unsigned threads,
                  const std::function<void(std::size_t)>& task) {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            task(i);
        }
    };
    // The caller works too: 8 threads and 3 tasks need 2 helpers.
    const std::size_t helpers =
        threads > 1 && count > 1 ? std::min<std::size_t>(threads, count) - 1 : 0;
    std::vector<std::thread> pool;
    // Reserved first, so that the pool need not reallocate while threads are running.
    pool.reserve(helpers);
    for (std::size_t i = 0; i < helpers; ++i) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // no more threads to be had: the ones running share the tasks
        }
    }
    work();
    for (std::thread& t : pool) {
        t.join();
    }
}

}  // namespace tools

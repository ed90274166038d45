#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <vector>

namespace tools {

// The number of cores this process may run on (its CPU affinity, so `taskset` counts), at
// least 1.
unsigned usable_cores();

// Runs task(0) ... task(count - 1) on up to `threads` threads, the caller's included, and
// returns once every task is done. Tasks are handed out in index order; which thread runs
// which task is left to timing, so a task must write only its own results. A task must not
// end the program (the other threads would run on while it exits): it reports failures in
// its results instead.
void parallel_for(std::size_t count, unsigned threads,
                  const std::function<void(std::size_t)>& task);

// Merges the sorted runs [bounds[0], bounds[1]), [bounds[1], bounds[2]) ... into one sorted
// range, pairwise on up to `threads` threads. Equivalent elements keep their order (the
// earlier run's first), as std::inplace_merge keeps it.
template <class It, class Less>
void merge_sorted_runs(std::vector<It> bounds, unsigned threads, Less less) {
    while (bounds.size() > 2) {
        const std::size_t pairs = (bounds.size() - 1) / 2;
        parallel_for(pairs, threads, [&](std::size_t i) {
            std::inplace_merge(bounds[2 * i], bounds[2 * i + 1], bounds[2 * i + 2], less);
        });
        std::vector<It> merged;
        for (std::size_t i = 0; i < bounds.size(); i += 2) {
            merged.push_back(bounds[i]);
        }
        if (merged.back() != bounds.back()) {
            merged.push_back(bounds.back());
        }
        bounds = std::move(merged);
    }
}

namespace detail {

// Parts sorted at once by `sort_part`, then merged pairwise.
template <class It, class Less, class SortPart>
void parallel_merge_sort(It first, It last, unsigned threads, Less less, SortPart sort_part) {
    const std::size_t n = static_cast<std::size_t>(std::distance(first, last));
    constexpr std::size_t smallest_part = 1 << 15;
    std::size_t parts = std::min<std::size_t>(threads, n / smallest_part);
    if (parts < 2) {
        sort_part(first, last, less);
        return;
    }
    std::vector<It> bounds;
    for (std::size_t i = 0; i <= parts; ++i) {
        bounds.push_back(first + static_cast<std::ptrdiff_t>(n * i / parts));
    }
    parallel_for(parts, threads, [&](std::size_t i) { sort_part(bounds[i], bounds[i + 1], less); });
    merge_sorted_runs(std::move(bounds), threads, less);
}

}  // namespace detail

// Sorts [first, last) as std::sort with `less` would, on up to `threads` threads: parts sorted
// at once, then merged pairwise. Elements that are equivalent under `less` may end in another
// order than std::sort leaves them: use it where equivalent elements are alike.
template <class It, class Less>
void parallel_sort(It first, It last, unsigned threads, Less less) {
    detail::parallel_merge_sort(first, last, threads, less,
                                [](It a, It b, Less l) { std::sort(a, b, l); });
}

// The same as std::stable_sort: equivalent elements keep their order.
template <class It, class Less>
void parallel_stable_sort(It first, It last, unsigned threads, Less less) {
    detail::parallel_merge_sort(first, last, threads, less,
                                [](It a, It b, Less l) { std::stable_sort(a, b, l); });
}

}  // namespace tools
